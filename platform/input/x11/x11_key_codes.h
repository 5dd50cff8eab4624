#pragma once

#include <cstdint>

namespace platform::input::x11 {

// X servers number keys from 8: an X key code is the kernel's evdev code plus this offset.
inline constexpr std::uint32_t kEvdevOffset = 8;

}  // namespace platform::input::x11
