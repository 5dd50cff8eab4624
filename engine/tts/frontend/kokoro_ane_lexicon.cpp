#include "engine/tts/frontend/kokoro_ane_lexicon.h"

#include <stdexcept>
#include <system_error>

#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "platform/files/read_file.h"
#include "platform/json/json.h"
#include "platform/json/json_arrays.h"
#include "platform/text/characters.h"
#include "platform/text/text_case.h"

namespace corvane {

namespace {

using platform::json::JsonValue;

std::unordered_map<std::string, std::string> phonemeMap(const JsonValue& object,
                                                        std::string_view key) {
  std::unordered_map<std::string, std::string> map;
  if (!object.isObject()) {
    throw std::invalid_argument("\"" + std::string(key) + "\" is not an object of words");
  }
  for (const auto& [word, tokens] : object.members()) {
    const auto texts = platform::json::stringElements(tokens);
    if (!texts) {
      throw std::invalid_argument("the entry of \"" + word + "\" is not an array of strings");
    }
    std::string phonemes;
    for (const std::string& text : *texts) phonemes += text;
    map.insert_or_assign(platform::text::precomposed(word), std::move(phonemes));
  }
  return map;
}

KokoroAneLexicon decodeLexicon(std::string_view json) {
  const auto document = platform::json::JsonDocument::parse(json);
  const JsonValue root = document.root();
  if (!root.isObject()) throw std::invalid_argument("the file is not a JSON object");
  if (root["lower"].isAbsent() || root["lower"].isNull()) {
    throw std::invalid_argument("the member \"lower\" is missing");
  }
  KokoroAneLexicon lexicon;
  lexicon.lower = phonemeMap(root["lower"], "lower");
  const JsonValue caseSensitive = root["caseSensitive"];
  if (!caseSensitive.isAbsent() && !caseSensitive.isNull()) {
    lexicon.caseSensitive = phonemeMap(caseSensitive, "caseSensitive");
  }
  const JsonValue hAspire = root["hAspire"];
  if (!hAspire.isAbsent() && !hAspire.isNull()) {
    const auto words = platform::json::stringElements(hAspire);
    if (!words) throw std::invalid_argument("\"hAspire\" is not an array of words");
    for (const std::string& word : *words) {
      lexicon.hAspireWords.insert(platform::text::precomposed(word));
    }
  }
  return lexicon;
}

}  // namespace

KokoroAneLexicon KokoroAneLexicon::load(const std::filesystem::path& file) {
  const std::string prefix = "Failed to load lexicon cache " + file.filename().string() + ": ";
  std::error_code readError;
  const auto bytes = platform::files::readWholeFile(file, readError);
  if (!bytes) throw KokoroAneError::inputProcessingFailed(prefix + readError.message());
  try {
    return decodeLexicon(*bytes);
  } catch (const std::exception& error) {
    throw KokoroAneError::inputProcessingFailed(prefix + error.what());
  }
}

const KokoroAneLexicon& KokoroAneLexicon::empty() {
  static const KokoroAneLexicon lexicon;
  return lexicon;
}

std::optional<std::string> KokoroAneLexicon::lookup(std::string_view word) const {
  const std::string composed = platform::text::precomposed(word);
  if (!caseSensitive.empty()) {
    if (const auto found = caseSensitive.find(composed); found != caseSensitive.end()) {
      return found->second;
    }
  }
  if (!lower.empty()) {
    if (const auto found = lower.find(platform::text::lowercased(composed)); found != lower.end()) {
      return found->second;
    }
  }
  return std::nullopt;
}

}  // namespace corvane
