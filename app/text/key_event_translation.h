#pragma once

#include "app/settings/hot_key.h"
#include "platform/input/input_event.h"
#include "platform/input/modifier_flags.h"

namespace platform::input {
class KeyboardLayout;
}

namespace sayl {

// The hot-key modifiers an event's flags describe: Super is command, Alt option, Shift shift
// and Control control, each on its side, and fn is fn, on no side. The Caps Lock state is no
// modifier.
Modifiers modifiersFromEventFlags(platform::input::ModifierFlags flags);

// The flags to grab a hot key's modifiers with: a modifier on either side as its left key (a
// grab matches both sides anyway). fn is left out: no display server can grab with it.
platform::input::ModifierFlags eventFlagsForModifiers(const Modifiers& modifiers);

// What the hot key recognises of one key event: the key for key-downs only (key-ups and
// modifier changes carry none) and the modifiers held after it. fn counts only when `fnHeld`,
// the hot-key monitor's own record of the fn key's presses and releases, says it is down.
KeyEvent keyEventFromInputEvent(const platform::input::InputEvent& event,
                                platform::input::KeyboardLayout& layout, bool fnHeld);

}  // namespace sayl
