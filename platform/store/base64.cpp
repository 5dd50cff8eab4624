#include "platform/store/base64.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace platform::store {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kNotInAlphabet = -1;

constexpr std::array<int, 256> makeDecodeTable() {
  std::array<int, 256> table{};
  table.fill(kNotInAlphabet);
  for (std::size_t index = 0; index < kAlphabet.size(); ++index) {
    table[static_cast<unsigned char>(kAlphabet[index])] = static_cast<int>(index);
  }
  return table;
}

constexpr std::array<int, 256> kDecodeTable = makeDecodeTable();

}  // namespace

std::string base64Encode(const DefaultsData& data) {
  std::string text;
  text.reserve((data.size() + 2) / 3 * 4);
  for (std::size_t start = 0; start < data.size(); start += 3) {
    const std::size_t count = std::min<std::size_t>(3, data.size() - start);
    std::uint32_t group = std::uint32_t{data[start]} << 16;
    if (count > 1) group |= std::uint32_t{data[start + 1]} << 8;
    if (count > 2) group |= data[start + 2];
    text.push_back(kAlphabet[(group >> 18) & 0x3F]);
    text.push_back(kAlphabet[(group >> 12) & 0x3F]);
    text.push_back(count > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=');
    text.push_back(count > 2 ? kAlphabet[group & 0x3F] : '=');
  }
  return text;
}

std::optional<DefaultsData> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  DefaultsData data;
  data.reserve(text.size() / 4 * 3);
  for (std::size_t start = 0; start < text.size(); start += 4) {
    const bool last = start + 4 == text.size();
    std::size_t padding = 0;
    if (last && text[start + 3] == '=') padding = text[start + 2] == '=' ? 2 : 1;
    std::uint32_t group = 0;
    for (std::size_t offset = 0; offset < 4 - padding; ++offset) {
      const int digit = kDecodeTable[static_cast<unsigned char>(text[start + offset])];
      if (digit == kNotInAlphabet) return std::nullopt;
      group |= static_cast<std::uint32_t>(digit) << (18 - 6 * offset);
    }
    data.push_back(static_cast<std::uint8_t>(group >> 16));
    if (padding < 2) data.push_back(static_cast<std::uint8_t>(group >> 8));
    if (padding < 1) data.push_back(static_cast<std::uint8_t>(group));
  }
  return data;
}

}  // namespace platform::store
