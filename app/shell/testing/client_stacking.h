#pragma once

#include <cstdint>
#include <vector>

namespace sayl::testing {

// The windows the window manager on the current DISPLAY manages, the lowest first, as it lists
// them in its stacking list; empty without a window manager or a display.
std::vector<std::uint64_t> clientStacking();

}  // namespace sayl::testing
