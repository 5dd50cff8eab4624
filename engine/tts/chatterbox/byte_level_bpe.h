#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvane {

// The pieces of byte-pair encoding the tokenizers of the speech engines share.

// "left right" (one space between) to the merge's rank; lower ranks merge first.
using BpeMergeRanks = std::unordered_map<std::string, std::int64_t>;
// The one-character (UTF-8) string that stands for each byte value.
using ByteChars = std::array<std::string, 256>;

// The byte-level mapping of GPT-2: bytes 33-126, 161-172 and 174-255 stand for the code point
// of the same number; the other 68 bytes, in ascending order, for U+0100 upwards.
ByteChars makeByteChars();

// One unit per UTF-8 byte of `piece`.
std::vector<std::string> byteLevelUnits(std::string_view piece, const ByteChars& byteChars);

// Joins the adjacent pair of lowest rank (the leftmost on equal ranks), one pair per pass,
// until no adjacent pair has a rank.
std::vector<std::string> applyMerges(std::vector<std::string> units,
                                     const BpeMergeRanks& mergeRank);

// The names another engine's tokenizer uses for the same routines.
inline ByteChars byteToUnicodeTable() { return makeByteChars(); }
inline std::vector<std::string> byteLevelSymbols(std::string_view piece,
                                                 const ByteChars& byteChars) {
  return byteLevelUnits(piece, byteChars);
}
inline std::vector<std::string> bpeMerge(std::vector<std::string> symbols,
                                         const BpeMergeRanks& mergeRank) {
  return applyMerges(std::move(symbols), mergeRank);
}

}  // namespace corvane
