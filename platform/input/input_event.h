#pragma once

#include <cstdint>

#include "platform/input/modifier_flags.h"

namespace platform::input {

// What a key event source reports. Modifier keys (Control, Shift, Alt, Super, Caps Lock, fn)
// give `flagsChanged` on press and release; every other key `keyDown`/`keyUp`. `mouseDown` is any
// press of a mouse button other than the wheel. `sourceDisabled` says the source stopped
// delivering (see KeyEventSource::enable).
enum class InputEventType { keyDown, keyUp, flagsChanged, mouseDown, sourceDisabled };

enum class MouseButton { left, right, other };

// Why a source disabled itself: its handler answered too late (`timeout`), or the system took
// the input away (`userInput`, e.g. another program grabbed the keyboard).
enum class DisableReason { timeout, userInput };

struct InputEvent {
  InputEventType type = InputEventType::keyDown;
  // Linux evdev key code (<linux/input-event-codes.h>; an X11 keycode is this + 8) of the key
  // or modifier key; 0 for mouse and source events.
  std::uint32_t keyCode = 0;
  // The modifiers held after this event (so a left-Shift press carries leftShift).
  ModifierFlags flags;
  // A key-down the keyboard's auto-repeat made while the key stayed down.
  bool isAutoRepeat = false;
  // Posted by this process through its SyntheticKeyboard.
  bool isSynthetic = false;
  MouseButton button = MouseButton::left;
  DisableReason disableReason = DisableReason::timeout;

  friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

// A handler's answer: let the event reach the focused application, or swallow it. Only keys the
// source grabbed (KeyEventSource::setGrabbedKeys) can be swallowed; for others it is ignored.
enum class Verdict { pass, swallow };

}  // namespace platform::input
