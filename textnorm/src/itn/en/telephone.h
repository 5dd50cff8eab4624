#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace textnorm {

// Digit-by-digit numbers: telephone numbers ("555-1234", "+44 791-112-3456"), social security
// numbers ("ssn is 123-45-6789"), dotted numbers ("192.168.1.1") and spelled letter codes.
std::optional<std::string> normalize_telephone(std::string_view text);

// The digits of a spoken digit sequence ("double oh seven" → "007"); none with a scale word.
std::optional<std::string> spoken_digits(std::string_view text);

// Country code, digits and dashes of a lower-case text.
std::optional<std::string> format_phone_number(std::string_view text);

bool contains_scale_word(std::string_view text);

}  // namespace textnorm
