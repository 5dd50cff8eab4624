#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace textnorm {

// One N/D fraction: "three quarters", "five eighths", "nine over one"; in a mixed number one
// half is "a half".
std::optional<std::string> fraction_words(std::string_view text, bool mixed);

// A fraction or a mixed number ("one and a half").
std::optional<std::string> tn_fraction(std::string_view span);

}  // namespace textnorm
