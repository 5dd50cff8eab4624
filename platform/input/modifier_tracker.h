#pragma once

#include <cstdint>
#include <set>

#include "platform/input/input_event.h"
#include "platform/input/modifier_flags.h"

namespace platform::input {

// The keys held and the modifier flags of a keyboard, kept from its presses and releases the way
// the desktop's combined keyboard sees them: a modifier key sets its flag while held, Caps Lock
// toggles its state on each press that is not an auto-repeat. Each backend says which presses are
// repeats in its own way.
class ModifierTracker {
 public:
  // Records a press (`down`) or release of `keyCode` (Linux evdev code) and returns the event it
  // makes: `flagsChanged` for a modifier key, else `keyDown` or `keyUp`.
  InputEventType record(std::uint32_t keyCode, bool down, bool isAutoRepeat);

  // Replaces what was tracked, after events were missed: the keys held now and the Caps Lock
  // state.
  void resynchronise(const std::set<std::uint32_t>& keysDown, bool capsLockOn);

  // The event a key gives, without recording it: for events the backend sees twice.
  static InputEventType eventType(std::uint32_t keyCode, bool down);

  bool isDown(std::uint32_t keyCode) const { return keysDown_.contains(keyCode); }
  ModifierFlags flags() const { return flags_; }

 private:
  ModifierFlags flags_;
  std::set<std::uint32_t> keysDown_;
};

}  // namespace platform::input
