#include "engine/asr/nemotron/nemotron_multilingual_tokenizer.h"

#include <utility>

#include "platform/text/characters.h"

namespace corvane {

namespace {

std::string collapsingSpaceRuns(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    if (c == ' ' && !result.empty() && result.back() == ' ') continue;
    result += c;
  }
  return result;
}

}  // namespace

NemotronMultilingualTokenizer::NemotronMultilingualTokenizer(
    const std::filesystem::path& tokenizerFile, std::set<std::int64_t> langTagTokenIds)
    : base_(tokenizerFile), langTagTokenIds_(std::move(langTagTokenIds)) {}

NemotronMultilingualDecoded NemotronMultilingualTokenizer::decode(
    std::span<const std::int64_t> ids) const {
  NemotronMultilingualDecoded decoded;
  std::string joined;
  for (const std::int64_t id : ids) {
    const auto piece = base_.idToToken().find(id);
    if (langTagTokenIds_.contains(id)) {
      if (!decoded.detectedLanguage && piece != base_.idToToken().end()) {
        decoded.detectedLanguage = stripLanguageTag(piece->second);
      }
      continue;
    }
    if (piece != base_.idToToken().end()) joined += piece->second;
  }
  // Trimming first, then collapsing, leaves no space at either end and never two in a row.
  decoded.text = collapsingSpaceRuns(
      platform::text::trimmingHorizontalWhitespace(Tokenizer::pieceText(joined)));
  return decoded;
}

std::optional<std::string> NemotronMultilingualTokenizer::tokenPiece(std::int64_t id) const {
  const auto piece = base_.idToToken().find(id);
  if (piece == base_.idToToken().end()) return std::nullopt;
  return piece->second;
}

std::optional<std::int64_t> NemotronMultilingualTokenizer::languageTagTokenId(
    std::string_view languageCode) const {
  const std::string target = "<" + std::string(languageCode) + ">";
  for (const std::int64_t id : langTagTokenIds_) {
    if (tokenPiece(id) == target) return id;
  }
  return std::nullopt;
}

std::string NemotronMultilingualTokenizer::stripLanguageTag(std::string_view piece) {
  if (piece.size() >= 2 && piece.front() == '<' && piece.back() == '>') {
    return std::string(piece.substr(1, piece.size() - 2));
  }
  return std::string(piece);
}

}  // namespace corvane
