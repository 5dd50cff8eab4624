#pragma once

#include <memory>

#include "platform/input/input_access.h"
#include "platform/input/input_roads.h"
#include "platform/input/key_event_source.h"
#include "platform/input/keyboard_layout.h"
#include "platform/input/synthetic_keyboard.h"

namespace platform::input {

// The input layer's parts for this session, on the roads chooseInputRoads() picks. The parts
// share the bookkeeping that lets the source recognise the keyboard's synthetic events, so take
// them together.
struct InputBackend {
  InputRoads roads;
  InputDevicePaths paths;
  std::unique_ptr<KeyEventSource> source;
  std::unique_ptr<SyntheticKeyboard> keyboard;
  // The layout the keyboard's key codes are meant in: the X server's where keys go through it,
  // else the compositor's keymap as it hands it to its clients (xkbcommon's from the XKB_DEFAULT_*
  // environment where it hands none), fixed for the session.
  std::unique_ptr<KeyboardLayout> layout;
  std::unique_ptr<InputAccessProbe> access;
};

// Gathers what the session gives access to (the kernel's devices where `paths` say), chooses the
// roads (chooseInputRoads()), makes their parts, passing over a road whose keyboard cannot be made
// for the next, and says in the log which roads were taken and why.
InputBackend makeInputBackend(const InputDevicePaths& paths = {});

// A second key source on the listening road of `roads`, for a listener that grabs nothing and
// need not tell this process's keys apart.
std::unique_ptr<KeyEventSource> makeListenOnlySource(const InputRoads& roads,
                                                     const InputDevicePaths& paths = {});

}  // namespace platform::input
