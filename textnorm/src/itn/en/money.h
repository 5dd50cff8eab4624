#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace textnorm {

// "five dollars and twenty cents" → "$5.20"; "three billion won" → "₩3 billion".
std::optional<std::string> normalize_money(std::string_view text);

// Whole dollars, with the price forms "fifteen hundred" (1500) and "nine ninety nine" (999).
std::optional<std::int64_t> parse_dollar_amount(std::string_view text);

// The digits of a text of digit words, leading zeros kept; "" for no words.
std::optional<std::string> digit_words_to_string(std::string_view text);

}  // namespace textnorm
