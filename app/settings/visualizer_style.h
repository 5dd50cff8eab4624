#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "app/raw_value.h"

namespace sayl {

// How the recording indicator draws the microphone level; stored by raw value.
enum class VisualizerStyle { bars, ember, tide, aurora, lumen };

inline constexpr std::array<VisualizerStyle, 5> allVisualizerStyles{
    VisualizerStyle::bars, VisualizerStyle::ember, VisualizerStyle::tide, VisualizerStyle::aurora,
    VisualizerStyle::lumen};

constexpr std::string_view rawValue(VisualizerStyle style) {
  switch (style) {
    case VisualizerStyle::bars:
      return "bars";
    case VisualizerStyle::ember:
      return "ember";
    case VisualizerStyle::tide:
      return "tide";
    case VisualizerStyle::aurora:
      return "aurora";
    case VisualizerStyle::lumen:
      return "lumen";
  }
  return {};
}

constexpr std::optional<VisualizerStyle> visualizerStyleFromRawValue(std::string_view raw) {
  return caseWithRawValue(allVisualizerStyles, raw);
}

}  // namespace sayl
