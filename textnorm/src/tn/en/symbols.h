#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace textnorm {

// Appends the reading of one stretch without "-" and "/" ("R2D2" -> "R two D two"); false when
// it holds a character this reading has no word for.
bool read_symbol_run(std::string_view run, std::string& output);

// Tokens with digits and symbols: "#1" -> "number one", "COVID-19" -> "COVID-nineteen",
// "5/h" -> "five per H".
std::optional<std::string> tn_symbols(std::string_view span);

// A token spelled piece by piece: "user_name" -> "user underscore name", "A++" -> "A plus plus".
std::optional<std::string> tn_symbol_words(std::string_view span);

}  // namespace textnorm
