#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/input/synthetic_keyboard.h"

namespace sayl {

// The keys that make the application with the focus paste.
enum class PasteKeys {
  // Ctrl+V, which nearly every application takes.
  controlV,
  // Ctrl+Shift+V, a terminal emulator's: its Ctrl+V reaches the program inside as a control
  // character.
  controlShiftV,
  // Shift+Insert, with which xterm and rxvt paste the primary selection; by default they have no
  // key for the clipboard.
  shiftInsert,
};

// The keys as a log line names them: "Ctrl+V", "Ctrl+Shift+V", "Shift+Insert".
std::string_view pasteKeysName(PasteKeys keys);

// Whether the keys paste the primary selection rather than the clipboard.
bool pastesPrimarySelection(PasteKeys keys);

// The paste keys of the application with this identifier (an X11 window class, a Wayland
// application id, or a program's name), compared without regard to case: a terminal emulator's
// own, Ctrl+V for every other application and for an empty identifier.
PasteKeys pasteKeysFor(std::string_view applicationIdentifier);

// Whether the identifier names a terminal emulator, one whose paste keys are its own.
bool isTerminalEmulator(std::string_view applicationIdentifier);

// The presses and releases of the keys, with `vKey` as the key that types "v" in the user's
// layout.
std::vector<platform::input::KeyStroke> pasteKeyStrokes(PasteKeys keys, std::uint32_t vKey);

}  // namespace sayl
