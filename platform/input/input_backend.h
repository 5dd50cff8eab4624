#pragma once

#include <memory>

#include "platform/input/input_access.h"
#include "platform/input/key_event_source.h"
#include "platform/input/keyboard_layout.h"
#include "platform/input/synthetic_keyboard.h"

namespace platform::input {

// Which desktop input the backend uses: the X server (XInput2, XTEST, its keymap), or the
// kernel's devices where no X server is reachable (libevdev on /dev/input, a uinput keyboard,
// the keymap xkbcommon builds from the XKB_DEFAULT_* environment).
enum class InputBackendKind { x11, evdev };

// The input layer's parts for one backend. The parts share the bookkeeping that lets the source
// recognise the keyboard's synthetic events, so take them together.
struct InputBackend {
  InputBackendKind kind = InputBackendKind::x11;
  std::unique_ptr<KeyEventSource> source;
  std::unique_ptr<SyntheticKeyboard> keyboard;
  std::unique_ptr<KeyboardLayout> layout;
  std::unique_ptr<InputAccessProbe> access;
};

// The X11 backend when $DISPLAY names a reachable X server, the evdev backend otherwise.
InputBackend makeInputBackend();

}  // namespace platform::input
