#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace textnorm {

// Whether the text ends in the unit key as a unit: the whole text, or after a space, or (for
// keys longer than one ASCII letter) after a digit.
bool unit_suffix_matches(std::string_view text, std::string_view key);

// A number with a unit ("5 km", "-0.5 °C"), a dimension ("10x20 m2"), a decimal joined to a word
// ("2.5-inch"), a decimal multiple ("1.5x" one point five x) or a quantity per unit ("60 mi/h").
std::optional<std::string> tn_measure(std::string_view span);

}  // namespace textnorm
