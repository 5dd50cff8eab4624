#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace textnorm {

// A decimal read digit by digit after the point ("three point one four"), or a number with a
// magnitude word or letter ("one point five billion", "two point five K").
std::optional<std::string> tn_decimal(std::string_view span);

}  // namespace textnorm
