#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace textnorm {

// A fixed abbreviation ("Dr." -> "doctor", "401(k)") or dotted capital initials ("U.S.A." ->
// "USA").
std::optional<std::string> tn_whitelist(std::string_view span);

}  // namespace textnorm
