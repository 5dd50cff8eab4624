#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Spoken number words to integers, and the cardinal class that writes them as digits.
namespace textnorm {

using Int128 = __int128;

using CardinalParser = std::optional<Int128> (*)(std::string_view text);

// The words of a lower-case text without the "a" and "and" that belong to a number ("a hundred",
// "one hundred and five"); none when an "a" or "and" stands where a number cannot take it
// ("one and two" is two numbers, not 12).
std::optional<std::vector<std::string_view>> number_words(std::string_view text);

// '0' to '9' for "o", "oh", "zero" and "one" to "nine".
std::optional<char> digit_word_value(std::string_view word);

std::optional<Int128> words_to_number(const std::vector<std::string_view>& words);

std::optional<Int128> parse_cardinal(std::string_view text);

// Reads numbers said in groups, like years: "nineteen eighty four" is 1984.
std::optional<Int128> parse_cardinal_grouped(std::string_view text);

// parse_cardinal, declined outside the signed 64-bit range.
std::optional<std::int64_t> parse_cardinal_64(std::string_view text);

std::optional<std::string> normalize_cardinal(std::string_view text, CardinalParser parser);

// Callers guarantee that every word is a digit word.
std::string digit_word_string(const std::vector<std::string_view>& words);

std::string concat_decimal_texts(const std::vector<Int128>& values);

std::string decimal_text(Int128 value);
std::string int64_text(std::int64_t value);

// Reads a plain decimal digit string; none when empty, not all digits or beyond 128 bits.
std::optional<Int128> parse_decimal_digits(std::string_view digits);

// Whether a lower-case word can stand in a spoken number: a number word, or the "a", "and", "o"
// and "oh" that a number may hold.
bool may_be_number_word(std::string_view word);

bool is_unit_word(std::string_view word);
bool is_tens_word(std::string_view word);
bool is_scale_word(std::string_view word);
// "ten" to "nineteen".
bool is_teen_word(std::string_view word);

}  // namespace textnorm
