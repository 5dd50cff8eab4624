#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace textnorm {

// A simple equation: "2+2=4" -> "two plus two equals four"; variables stay as written.
std::optional<std::string> tn_math(std::string_view span);

}  // namespace textnorm
