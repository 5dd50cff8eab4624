#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The English words of numbers that every written-to-spoken class speaks with: American short
// scale, lower case, single spaces, no hyphens.
namespace textnorm {

using uint128 = unsigned __int128;

// The words of 0 to 1999 ("" for 0); 1000 to 1999 read as "ten hundred" to "nineteen hundred".
std::string hundreds_to_words(std::uint32_t value);

// Any signed 64-bit value, without "and"; negatives as "minus ...".
std::string number_to_words(std::int64_t value);

// A non-negative value with "and" after the hundreds of the last group. A quintillion count of
// 2000 or more is read whole ("three thousand quintillion") rather than past the word tables.
std::string number_to_words_and(uint128 value);

// One word per ASCII digit, everything else skipped.
std::vector<std::string> digit_words(std::string_view text);
std::string digits_to_words(std::string_view text);

std::string strip_commas(std::string_view text);

// The text with its thousands separators removed, when every comma stands between groups of
// digits of which all but the first hold exactly three ("1,234,567" but not "1,2,3" or
// "1,50"); commas may only appear before the first ".". Otherwise none.
std::optional<std::string> strip_group_commas(std::string_view text);

// An optional "+" or "-", then ASCII digits, within the signed 64-bit range.
std::optional<std::int64_t> parse_signed_number(std::string_view text);

// ASCII digits only, not empty, within 128 bits.
std::optional<uint128> parse_whole_number(std::string_view digits);

}  // namespace textnorm
