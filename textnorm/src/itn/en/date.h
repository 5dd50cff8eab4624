#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace textnorm {

// Spoken dates, years, decades and quarters: "march fifth twenty twenty" → "march 5 2020",
// "first quarter of twenty twenty four" → "Q1 2024", "nineteen eighty four b c" → "1984BC".
std::optional<std::string> normalize_date(std::string_view text);

// A spoken year of a lower-case text: "nineteen oh five" is 1905, "two thousand and five" 2005.
std::optional<std::uint64_t> parse_year(std::string_view text);

// The month name when `word` is exactly one of the twelve.
std::optional<std::string_view> match_month(std::string_view word);

std::string keep_ascii_digits(std::string_view text);

}  // namespace textnorm
