#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

// The parts in order with `separator` between them; empty parts at the front add none.
inline std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

}  // namespace platform::text
