#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace textnorm {

// The runs of digits of a text, cut at spaces, parentheses, hyphens and full stops.
std::vector<std::string> digit_group_split(std::string_view text);

// A phone-like digit sequence read group by group ("five five five, one two three, ...") or a
// hyphenated code of letter and number pieces ("ABC one hundred twenty three, XYZ").
std::optional<std::string> tn_digit_groups(std::string_view span);

}  // namespace textnorm
