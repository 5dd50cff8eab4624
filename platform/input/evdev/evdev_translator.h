#pragma once

#include <cstdint>
#include <optional>
#include <set>

#include "platform/input/input_event.h"
#include "platform/input/modifier_tracker.h"

namespace platform::input::evdev {

// Turns the kernel's input events (type, code, value of struct input_event) of all keyboards
// and mice into our events, keeping the modifier state across devices the way a desktop's
// combined keyboard does.
class EvdevTranslator {
 public:
  // `fromOwnDevice`: the event comes from this process's uinput keyboard.
  std::optional<InputEvent> translate(std::uint16_t type, std::uint16_t code, std::int32_t value,
                                      bool fromOwnDevice);

  // After the kernel dropped events (SYN_DROPPED), the keys a device reports down now and the
  // Caps Lock LED replace what was tracked.
  void resynchronise(const std::set<std::uint32_t>& keysDown, bool capsLockOn);

  ModifierFlags flags() const { return tracker_.flags(); }

 private:
  ModifierTracker tracker_;
};

}  // namespace platform::input::evdev
