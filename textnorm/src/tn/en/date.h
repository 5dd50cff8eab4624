#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace textnorm {

// A year as it is spoken: "nineteen ninety nine", "two thousand five", "nineteen oh five".
std::string year_words(std::uint64_t year);

// A two-digit ("zero five", "twenty four") or four-digit year field.
std::optional<std::string> short_year_words(std::string_view text);

std::optional<std::string> parse_month_name(std::string_view text);
std::optional<std::string> month_name(std::uint32_t month);
std::optional<std::uint32_t> parse_day(std::string_view text);

// The plural of the last number word: "nineteen ninety" -> "nineties".
std::optional<std::string> decade_words(std::string_view words);

// "January 1, 2024", "1 January 2024", "Jan. 5".
std::optional<std::string> tn_textual_date(std::string_view text);

// Decades, textual and numeric dates, quarters, years with an era and bare years.
std::optional<std::string> tn_date(std::string_view span);

}  // namespace textnorm
