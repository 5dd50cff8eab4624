#pragma once

#include <cstdint>

namespace platform::input::x11 {

// X servers, and XKB keymaps wherever they are used (xkbcommon's, a compositor's), number keys
// from 8: such a key code is the kernel's evdev code plus this offset.
inline constexpr std::uint32_t kEvdevOffset = 8;

}  // namespace platform::input::x11
