#include "engine/tts/frontend/lexicon_asset_cache.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <unordered_set>

#include "engine/foundation/app_logger.h"
#include "engine/tts/frontend/tts_canonical_text.h"
#include "engine/tts/frontend/tts_error.h"
#include "platform/json/json.h"
#include "platform/json/json_arrays.h"
#include "platform/text/number_text.h"

namespace corvane {

namespace {

constexpr std::string_view kLexiconCacheFileName = "us_lexicon_cache.json";
// The full English lexicon is a few megabytes; a file far beyond that is not one.
constexpr std::uintmax_t kLexiconMaxFileBytes = 256U << 20U;

const AppLogger& lexiconAssetCacheLogger() {
  static const AppLogger logger("LexiconAssetCache");
  return logger;
}

PhonemeLexicon decodeLexicon(const platform::json::JsonValue& object, const std::string& member) {
  if (!object.isObject()) {
    throw std::runtime_error(object.isAbsent() ? "missing member \"" + member + "\""
                                               : "\"" + member + "\" is not an object");
  }
  PhonemeLexicon lexicon;
  lexicon.reserve(object.size());
  for (const auto& [word, pronunciation] : object.members()) {
    if (!pronunciation.isArray()) {
      throw std::runtime_error("\"" + member + "\" entry \"" + word + "\" is not an array");
    }
    auto tokens = platform::json::stringElements(pronunciation);
    if (!tokens) {
      throw std::runtime_error("\"" + member + "\" entry \"" + word +
                               "\" holds a token that is not a string");
    }
    for (std::string& token : *tokens) token = TtsCanonicalText::composed(token);
    lexicon.insert_or_assign(TtsCanonicalText::composed(word), std::move(*tokens));
  }
  return lexicon;
}

platform::json::JsonBuilder encodeLexicon(const PhonemeLexicon& lexicon) {
  platform::json::JsonBuilder object = platform::json::JsonBuilder::object();
  for (const auto& [word, tokens] : lexicon) {
    platform::json::JsonBuilder array = platform::json::JsonBuilder::array();
    for (const std::string& token : tokens)
      array.append(platform::json::JsonBuilder::string(token));
    object.set(word, std::move(array));
  }
  return object;
}

// Keeps the keys and, of each pronunciation, the tokens in the allowed set, in order.
std::shared_ptr<const PhonemeLexicon> filtered(PhonemeLexicon lexicon,
                                               const std::unordered_set<std::string>& allowed) {
  for (auto& [word, tokens] : lexicon) {
    std::erase_if(tokens,
                  [&allowed](const std::string& token) { return !allowed.contains(token); });
  }
  return std::make_shared<const PhonemeLexicon>(std::move(lexicon));
}

}  // namespace

CachePayload CachePayload::decode(std::string_view json) {
  const platform::json::JsonDocument document = platform::json::JsonDocument::parse(json);
  const platform::json::JsonValue root = document.root();
  if (!root.isObject()) throw std::runtime_error("the top level is not an object");
  CachePayload payload;
  payload.lower = decodeLexicon(root["lower"], "lower");
  payload.caseSensitive = decodeLexicon(root["caseSensitive"], "caseSensitive");
  return payload;
}

std::string CachePayload::encode() const {
  platform::json::JsonBuilder root = platform::json::JsonBuilder::object();
  root.set("lower", encodeLexicon(lower));
  root.set("caseSensitive", encodeLexicon(caseSensitive));
  return root.serialize();
}

LexiconAssetCache::LexiconAssetCache()
    : wordToPhonemes_(std::make_shared<const PhonemeLexicon>()),
      caseSensitiveWordToPhonemes_(std::make_shared<const PhonemeLexicon>()) {}

void LexiconAssetCache::load(const std::filesystem::path& folder,
                             const std::set<std::string>& allowedTokens) {
  const std::lock_guard lock(mutex_);
  if (isLoaded_ && !caseSensitiveWordToPhonemes_->empty()) return;

  const std::filesystem::path file = folder / kLexiconCacheFileName;
  std::error_code statusError;
  if (!std::filesystem::exists(file, statusError)) {
    throw TTSError::processingFailed("Missing lexicon cache (expected us_lexicon_cache.json)");
  }

  try {
    const std::uintmax_t size = std::filesystem::file_size(file);
    if (size > kLexiconMaxFileBytes) {
      throw std::runtime_error("the file is larger than " +
                               platform::text::integerText(kLexiconMaxFileBytes) + " bytes");
    }
    std::string text;
    {
      std::FILE* stream = std::fopen(file.c_str(), "rb");
      if (stream == nullptr) throw std::runtime_error("the file cannot be read");
      text.resize(static_cast<std::size_t>(size));
      const std::size_t read = std::fread(text.data(), 1, text.size(), stream);
      const bool failed = std::ferror(stream) != 0;
      std::fclose(stream);
      if (failed) throw std::runtime_error("the file cannot be read");
      text.resize(read);
    }
    CachePayload payload = CachePayload::decode(text);

    std::unordered_set<std::string> allowed;
    for (const std::string& token : allowedTokens)
      allowed.insert(TtsCanonicalText::composed(token));
    auto lower = filtered(std::move(payload.lower), allowed);
    auto caseSensitive = filtered(std::move(payload.caseSensitive), allowed);
    if (lower->empty()) {
      throw TTSError::processingFailed(
          "us_lexicon_cache.json had no entries within the allowed token set");
    }
    wordToPhonemes_ = std::move(lower);
    caseSensitiveWordToPhonemes_ = std::move(caseSensitive);
    isLoaded_ = true;
  } catch (const TTSError&) {
    throw;
  } catch (const std::exception& error) {
    wordToPhonemes_ = std::make_shared<const PhonemeLexicon>();
    caseSensitiveWordToPhonemes_ = std::make_shared<const PhonemeLexicon>();
    isLoaded_ = false;
    throw TTSError::processingFailed(std::string("Failed to load lexicon cache: ") + error.what());
  }
  lexiconAssetCacheLogger().info(
      "Loaded lexicon cache: " + platform::text::integerText(wordToPhonemes_->size()) + " entries");
}

LexiconAssetCache::Lexicons LexiconAssetCache::lexicons() const {
  const std::lock_guard lock(mutex_);
  return {wordToPhonemes_, caseSensitiveWordToPhonemes_};
}

std::shared_ptr<const PhonemeLexicon> LexiconAssetCache::wordToPhonemes() const {
  const std::lock_guard lock(mutex_);
  return wordToPhonemes_;
}

std::shared_ptr<const PhonemeLexicon> LexiconAssetCache::caseSensitiveWordToPhonemes() const {
  const std::lock_guard lock(mutex_);
  return caseSensitiveWordToPhonemes_;
}

bool LexiconAssetCache::isLoaded() const {
  const std::lock_guard lock(mutex_);
  return isLoaded_;
}

}  // namespace corvane
