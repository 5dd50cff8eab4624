#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace sayl {

// The feedback sounds of a dictation; each theme has one of each.
enum class DictationSound { start, stop, paste, cancel, lock };

inline constexpr std::array<DictationSound, 5> allDictationSounds{
    DictationSound::start, DictationSound::stop, DictationSound::paste, DictationSound::cancel,
    DictationSound::lock};

constexpr std::string_view rawValue(DictationSound sound) {
  switch (sound) {
    case DictationSound::start:
      return "start";
    case DictationSound::stop:
      return "stop";
    case DictationSound::paste:
      return "paste";
    case DictationSound::cancel:
      return "cancel";
    case DictationSound::lock:
      return "lock";
  }
  return {};
}

}  // namespace sayl
