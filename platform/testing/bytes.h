#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform::testing {

// The bytes of `text`, as the stores and payloads hold data.
inline std::vector<std::uint8_t> bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

}  // namespace platform::testing
