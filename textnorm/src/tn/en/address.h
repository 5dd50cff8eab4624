#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace textnorm {

// A United States street address: "123 N Main St, Springfield, IL 62704" -> "one twenty three
// North Main Street, Springfield, Illinois six two seven zero four".
std::optional<std::string> tn_address(std::string_view span);

}  // namespace textnorm
