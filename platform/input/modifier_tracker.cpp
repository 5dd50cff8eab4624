#include "platform/input/modifier_tracker.h"

#include <optional>

namespace platform::input {

InputEventType ModifierTracker::record(std::uint32_t keyCode, bool down, bool isAutoRepeat) {
  if (down) {
    keysDown_.insert(keyCode);
  } else {
    keysDown_.erase(keyCode);
  }
  const std::optional<ModifierFlag> modifier = modifierFlagForKeyCode(keyCode);
  if (!modifier) return down ? InputEventType::keyDown : InputEventType::keyUp;
  if (*modifier == ModifierFlag::capsLock) {
    if (down && !isAutoRepeat) {
      if (flags_.contains(ModifierFlag::capsLock)) {
        flags_.remove(ModifierFlag::capsLock);
      } else {
        flags_.insert(ModifierFlag::capsLock);
      }
    }
  } else if (down) {
    flags_.insert(*modifier);
  } else {
    flags_.remove(*modifier);
  }
  return InputEventType::flagsChanged;
}

void ModifierTracker::resynchronise(const std::set<std::uint32_t>& keysDown, bool capsLockOn) {
  keysDown_ = keysDown;
  flags_ = ModifierFlags();
  for (std::uint32_t code : keysDown_) {
    const std::optional<ModifierFlag> modifier = modifierFlagForKeyCode(code);
    if (modifier && *modifier != ModifierFlag::capsLock) flags_.insert(*modifier);
  }
  if (capsLockOn) flags_.insert(ModifierFlag::capsLock);
}

InputEventType ModifierTracker::eventType(std::uint32_t keyCode, bool down) {
  if (modifierFlagForKeyCode(keyCode)) return InputEventType::flagsChanged;
  return down ? InputEventType::keyDown : InputEventType::keyUp;
}

}  // namespace platform::input
