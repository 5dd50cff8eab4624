#include "engine/asr/parakeet/chunk_pieces.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace corvane::chunk_pieces {
namespace {

constexpr std::string_view wordStartMarker = "\u2581";

bool isPunctuationOrSpace(UChar32 scalar) {
  return scalar == '\t' || (U_GET_GC_MASK(scalar) & (U_GC_P_MASK | U_GC_ZS_MASK)) != 0;
}

}  // namespace

bool startsWord(std::string_view piece) {
  return piece.starts_with(wordStartMarker) || piece.starts_with(' ');
}

bool isPurePunctuation(std::string_view piece) {
  if (piece.empty()) return false;
  const auto length = static_cast<std::int32_t>(piece.size());
  for (std::int32_t index = 0; index < length;) {
    UChar32 scalar = 0;
    U8_NEXT(piece.data(), index, length, scalar);
    if (scalar < 0 || (U_GET_GC_MASK(scalar) & (U_GC_P_MASK | U_GC_S_MASK)) == 0) return false;
  }
  return true;
}

std::string_view droppingWordStart(std::string_view piece) {
  if (piece.starts_with(wordStartMarker)) return piece.substr(wordStartMarker.size());
  if (piece.starts_with(' ')) return piece.substr(1);
  return piece;
}

std::string_view trimmingPunctuationAndSpaces(std::string_view text) {
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t begin = 0;
  while (begin < length) {
    std::int32_t next = begin;
    UChar32 scalar = 0;
    U8_NEXT(text.data(), next, length, scalar);
    if (scalar < 0 || !isPunctuationOrSpace(scalar)) break;
    begin = next;
  }
  std::int32_t end = length;
  while (end > begin) {
    std::int32_t previous = end;
    UChar32 scalar = 0;
    U8_PREV(text.data(), begin, previous, scalar);
    if (scalar < 0 || !isPunctuationOrSpace(scalar)) break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

}  // namespace corvane::chunk_pieces
