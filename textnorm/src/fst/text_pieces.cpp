#include "textnorm/src/fst/text_pieces.h"

#include <array>
#include <optional>

#include "textnorm/src/lib/whitespace.h"

namespace textnorm {
namespace {

bool isContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Where a sentence may end: after ".", "!" or "?" followed by whitespace, or right after the
// full stops of scripts written without spaces. The position after the mark, or none.
std::optional<std::size_t> sentenceEndAt(std::string_view text, std::size_t position) {
  const char c = text[position];
  if ((c == '.' || c == '!' || c == '?') && position + 1 < text.size() &&
      whitespace_length(text, position + 1) > 0) {
    return position + 1;
  }
  static constexpr std::array<std::string_view, 5> kClosingMarks = {"。", "！", "？", "।", "॥"};
  for (const auto mark : kClosingMarks) {
    if (text.substr(position, mark.size()) == mark) return position + mark.size();
  }
  return std::nullopt;
}

std::size_t cutPosition(std::string_view text, std::size_t maxBytes) {
  std::optional<std::size_t> sentenceEnd;
  std::optional<std::size_t> whitespace;
  for (std::size_t i = 0; i < maxBytes; ++i) {
    const auto end = sentenceEndAt(text, i);
    if (end && *end <= maxBytes) sentenceEnd = end;
    if (i > 0 && whitespace_length(text, i) > 0) whitespace = i;
  }
  if (sentenceEnd) return *sentenceEnd;
  if (whitespace) return *whitespace;
  auto boundary = maxBytes;
  while (boundary > 1 && isContinuationByte(text[boundary])) --boundary;
  return boundary;
}

}  // namespace

std::vector<TextPiece> cutIntoPieces(std::string_view text, std::size_t maxBytes) {
  std::vector<TextPiece> pieces;
  bool spaced = false;
  while (text.size() > maxBytes) {
    const auto cut = cutPosition(text, maxBytes);
    pieces.push_back({text.substr(0, cut), spaced});
    text.remove_prefix(cut);
    spaced = whitespace_length(text, 0) > 0;
  }
  pieces.push_back({text, spaced});
  return pieces;
}

}  // namespace textnorm
