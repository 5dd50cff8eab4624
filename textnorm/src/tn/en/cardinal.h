#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace textnorm {

// A whole number, read as a number ("one thousand two hundred and thirty four") or, for runs of
// five digits and more or with a leading zero, digit by digit.
std::optional<std::string> tn_cardinal(std::string_view span);

}  // namespace textnorm
