#pragma once

#include <string_view>

namespace sayl {

// Where the recording indicator floats on the screen; stored as "top" or "bottom".
enum class OverlayPosition { top, bottom };

constexpr std::string_view rawValue(OverlayPosition position) {
  return position == OverlayPosition::bottom ? "bottom" : "top";
}

// Only "bottom" moves the indicator; anything else, a missing value included, keeps it on top.
constexpr OverlayPosition overlayPositionFromRawValue(std::string_view raw) {
  return raw == "bottom" ? OverlayPosition::bottom : OverlayPosition::top;
}

}  // namespace sayl
