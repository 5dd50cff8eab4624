#pragma once

#include <string>
#include <string_view>

namespace textnorm {

// Full Unicode lower-casing of the root locale (multi-character mappings, final sigma). Input
// that ICU cannot map comes back unchanged.
std::string lowercase(std::string_view text);

}  // namespace textnorm
