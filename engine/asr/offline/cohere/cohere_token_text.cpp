#include <string>
#include <string_view>

#include "engine/asr/offline/cohere/cohere_pipeline.h"
#include "platform/text/utf8.h"

namespace corvane {
namespace {

constexpr std::string_view cohereWordStart = "\xE2\x96\x81";  // U+2581

int cohereHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte of a piece "<0xHH>", or -1 for any other piece.
int cohereBytePiece(std::string_view piece) {
  if (piece.size() != 6 || piece.substr(0, 3) != "<0x" || piece[5] != '>') return -1;
  const int high = cohereHexDigit(piece[3]);
  const int low = cohereHexDigit(piece[4]);
  if (high < 0 || low < 0) return -1;
  return high * 16 + low;
}

}  // namespace

std::string CoherePipeline::tokensToText(std::span<const int> ids,
                                         const CohereVocabulary& vocabulary) {
  std::string text;
  std::string pendingBytes;
  auto flush = [&] {
    text += platform::text::utf8Lossy(pendingBytes);
    pendingBytes.clear();
  };
  for (const int id : ids) {
    if (id < CohereAsrConfig::SpecialTokens::firstTextId || vocabulary.empty()) continue;
    const auto found = vocabulary.find(id);
    if (found == vocabulary.end() || found->second.empty()) continue;
    const std::string& piece = found->second;
    if (piece.starts_with("<|")) continue;
    if (const int byte = cohereBytePiece(piece); byte >= 0) {
      pendingBytes += static_cast<char>(byte);
      continue;
    }
    flush();
    text += piece;
  }
  flush();

  std::string spaced;
  spaced.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (std::string_view(text).substr(i, cohereWordStart.size()) == cohereWordStart) {
      spaced += ' ';
      i += cohereWordStart.size();
    } else {
      spaced += text[i++];
    }
  }
  const auto first = spaced.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = spaced.find_last_not_of(" \t");
  return spaced.substr(first, last - first + 1);
}

}  // namespace corvane
