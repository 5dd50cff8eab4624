#pragma once

#include <string_view>

namespace sayl {

// What the floating recording indicator shows.
enum class DictationIndicatorStatus { hidden, recording, prewarming, transcribing, failed };

constexpr std::string_view rawValue(DictationIndicatorStatus status) {
  switch (status) {
    case DictationIndicatorStatus::hidden:
      return "hidden";
    case DictationIndicatorStatus::recording:
      return "recording";
    case DictationIndicatorStatus::prewarming:
      return "prewarming";
    case DictationIndicatorStatus::transcribing:
      return "transcribing";
    case DictationIndicatorStatus::failed:
      return "failed";
  }
  return {};
}

}  // namespace sayl
