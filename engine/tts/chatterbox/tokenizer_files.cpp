#include "engine/tts/chatterbox/tokenizer_files.h"

#include <system_error>
#include <utility>

#include "engine/tts/chatterbox/chatterbox_error.h"
#include "platform/files/read_file.h"
#include "platform/json/json.h"
#include "platform/text/characters.h"
#include "platform/text/text_case.h"

namespace corvane {

std::vector<std::pair<std::string, std::int64_t>> readTokenIdObject(
    const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  const auto document = platform::json::JsonDocument::parseFile(file.string());
  const platform::json::JsonValue root = document.root();
  if (!root.isObject()) throw ChatterboxError::malformedAsset(name + ": not an object");
  std::vector<std::pair<std::string, std::int64_t>> pairs;
  for (const auto& [key, value] : root.members()) {
    const auto id = value.isInteger() ? value.asInt() : std::nullopt;
    if (!id) throw ChatterboxError::malformedAsset(name + ": non-integer id for '" + key + "'");
    pairs.emplace_back(key, *id);
  }
  return pairs;
}

std::string readTokenizerText(const std::filesystem::path& file) {
  std::error_code error;
  auto bytes = platform::files::readWholeFile(file, error);
  if (!bytes) throw std::filesystem::filesystem_error("Could not open the file", file, error);
  return std::move(*bytes);
}

std::string capitalizedFirstLetter(std::string_view text) {
  const std::vector<std::string_view> characters = platform::text::graphemes(text);
  if (characters.empty()) return std::string(text);
  const std::string_view first = characters.front();
  const std::string upper = platform::text::uppercased(first);
  // A lower-case letter is one that lower-casing keeps and upper-casing changes.
  const bool lowercaseLetter = platform::text::isLetter(first) && upper != first &&
                               platform::text::lowercased(first) == first;
  if (!lowercaseLetter) return std::string(text);
  return upper + std::string(text.substr(first.size()));
}

std::string collapsedWhitespace(std::string_view text) {
  std::string result;
  bool pendingSpace = false;
  for (std::string_view character : platform::text::graphemes(text)) {
    if (platform::text::isWhitespace(character)) {
      pendingSpace = !result.empty();
      continue;
    }
    if (pendingSpace) result += ' ';
    pendingSpace = false;
    result += character;
  }
  return result;
}

void replaceEvery(std::string& text, std::string_view from, std::string_view to) {
  std::size_t position = 0;
  while ((position = text.find(from, position)) != std::string::npos) {
    text.replace(position, from.size(), to);
    position += to.size();
  }
}

}  // namespace corvane
