#pragma once

#include <string_view>

namespace sayl {

// What the hot-key monitor hands to the dictation pipeline for each recognised gesture.
enum class DictationEvent {
  start,    // the hot key went down (or a double-tap-only double tap completed)
  restart,  // the second press of a double tap
  locked,   // the double tap completed: the activation goes on without the key held
  stop,     // the activation ended
  cancel,   // Escape
  discard,  // the press was part of a keyboard shortcut or a modifier-click
};

std::string_view rawValue(DictationEvent event);

}  // namespace sayl
