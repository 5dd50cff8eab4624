#include "engine/asr/streaming/tokenizer.h"

#include <string_view>
#include <system_error>

#include "engine/asr/parakeet/parakeet_vocabulary.h"
#include "engine/foundation/asr_error.h"
#include "platform/json/json.h"
#include "platform/text/characters.h"

namespace corvane {
namespace {

constexpr std::string_view wordStartMarker = "\u2581";

}  // namespace

Tokenizer::Tokenizer(const std::filesystem::path& vocabularyFile) {
  std::error_code sizeError;
  const std::uintmax_t size = std::filesystem::file_size(vocabularyFile, sizeError);
  if (!sizeError && size > maxFileBytes) {
    throw ASRError::processingFailed("Invalid vocab.json format: the file is too large");
  }
  const platform::json::JsonDocument document =
      platform::json::JsonDocument::parseFile(vocabularyFile.string());
  const platform::json::JsonValue root = document.root();
  if (!root.isObject()) throw ASRError::processingFailed("Invalid vocab.json format");
  for (auto& [name, value] : root.members()) {
    std::optional<std::string> piece = value.asString();
    if (!piece) throw ASRError::processingFailed("Invalid vocab.json format");
    if (const std::optional<std::int64_t> id = parseTokenIdKey(name)) idToToken_[*id] = *piece;
    vocab_[std::move(name)] = std::move(*piece);
  }
}

std::string Tokenizer::pieceText(std::string_view piece) {
  std::string text;
  text.reserve(piece.size());
  for (std::size_t index = 0; index < piece.size();) {
    if (piece.compare(index, wordStartMarker.size(), wordStartMarker) == 0) {
      text += ' ';
      index += wordStartMarker.size();
    } else {
      text += piece[index++];
    }
  }
  return text;
}

std::string Tokenizer::decode(std::span<const int> ids) const {
  std::string joined;
  for (int id : ids) {
    if (const auto piece = idToToken_.find(id); piece != idToToken_.end()) joined += piece->second;
  }
  return std::string(platform::text::trimmingHorizontalWhitespace(pieceText(joined)));
}

}  // namespace corvane
