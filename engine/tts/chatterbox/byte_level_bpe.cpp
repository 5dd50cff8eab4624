#include "engine/tts/chatterbox/byte_level_bpe.h"

#include <optional>

#include "platform/text/bpe_merge.h"

namespace corvane {

namespace {

std::string utf8OfScalar(std::uint32_t scalar) {
  std::string text;
  if (scalar < 0x80) {
    text += static_cast<char>(scalar);
  } else if (scalar < 0x800) {
    text += static_cast<char>(0xC0 | (scalar >> 6));
    text += static_cast<char>(0x80 | (scalar & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | (scalar >> 12));
    text += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (scalar & 0x3F));
  }
  return text;
}

bool standsForItself(unsigned byte) {
  return (byte >= 33 && byte <= 126) || (byte >= 161 && byte <= 172) || byte >= 174;
}

}  // namespace

ByteChars makeByteChars() {
  ByteChars table;
  std::uint32_t next = 256;
  for (unsigned byte = 0; byte < 256; ++byte) {
    table[byte] = utf8OfScalar(standsForItself(byte) ? byte : next++);
  }
  return table;
}

std::vector<std::string> byteLevelUnits(std::string_view piece, const ByteChars& byteChars) {
  std::vector<std::string> units;
  units.reserve(piece.size());
  for (char byte : piece) units.push_back(byteChars[static_cast<unsigned char>(byte)]);
  return units;
}

std::vector<std::string> applyMerges(std::vector<std::string> units,
                                     const BpeMergeRanks& mergeRank) {
  std::string key;
  const auto rankOf = [&](const std::string& left,
                          const std::string& right) -> std::optional<std::int64_t> {
    key.assign(left).append(" ").append(right);
    const auto found = mergeRank.find(key);
    if (found == mergeRank.end()) return std::nullopt;
    return found->second;
  };
  const auto join = [](const std::string& left, const std::string& right) { return left + right; };
  return platform::text::mergeBytePairs(std::move(units), rankOf, join);
}

}  // namespace corvane
