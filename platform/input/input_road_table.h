#pragma once

#include <memory>
#include <span>
#include <string>

#include "platform/input/input_access.h"
#include "platform/input/input_roads.h"
#include "platform/input/key_event_source.h"
#include "platform/input/keyboard_layout.h"
#include "platform/input/synthetic_event_ledger.h"
#include "platform/input/synthetic_keyboard.h"

namespace platform::wayland {
class WaylandConnection;
}

namespace platform::input {

// What the roads' parts are made from.
struct RoadParts {
  InputRoads roads = {};
  InputDevicePaths paths = {};
  // The compositor's connection, in a Wayland session where it answered.
  std::shared_ptr<::platform::wayland::WaylandConnection> compositor = {};
  // The keymap (XKB text) keys are sent in away from the X server: the compositor's, else
  // xkbcommon's from the environment.
  std::string keymap = {};
};

// The probes the permissions page asks again and again: the devices' and the X server's (either
// none where no road of its kind was taken).
struct RoadProbes {
  InputAccessProbe* devices = nullptr;
  InputAccessProbe* x11 = nullptr;
};

// A keyboard and the layout its key codes are meant in.
struct TypingParts {
  std::unique_ptr<SyntheticKeyboard> keyboard;
  std::unique_ptr<KeyboardLayout> layout;
};

struct ListenRoadEntry {
  ListenRoad road;
  // Its one name in the log.
  const char* name;
  // Whether the session gave access to it.
  bool (*reachable)(const InputAccess& access);
  // Why it was taken (in a Wayland session or not) and why not, for the log.
  const char* why;
  const char* whyInWaylandSession;
  const char* whyNot;
  // The source that reads it; `ledger` tells this process's own keys apart (none for a listener
  // that need not).
  std::unique_ptr<KeyEventSource> (*make)(const RoadParts& parts,
                                          std::shared_ptr<SyntheticEventLedger> ledger);
  // Whether it can be read now.
  InputAccessProblem (*problem)(const RoadProbes& probes);
};

struct TypeRoadEntry {
  TypeRoad road;
  const char* name;
  bool (*reachable)(const InputAccess& access);
  // Why it was taken (in a Wayland session or not), and why not.
  const char* why;
  const char* whyInWaylandSession;
  const char* whyNot;
  // Its keyboard, none when it cannot be made, and its layout; keys it sends that come back to a
  // listener of the X server are recorded in `ledger`.
  TypingParts (*make)(const RoadParts& parts, std::shared_ptr<SyntheticEventLedger> ledger);
  InputAccessProblem (*problem)(const RoadProbes& probes);
  // What the permissions page hears when its keyboard was not made.
  InputAccessProblem unmade;
};

// The roads in the order of preference of the session: an X11 session's (or one without a
// display server) take the X server first, a Wayland session's the roads that reach every window.
std::span<const ListenRoadEntry> listenRoads(bool waylandSession);
std::span<const TypeRoadEntry> typeRoads(bool waylandSession);

const ListenRoadEntry& listenRoadEntry(ListenRoad road);
const TypeRoadEntry& typeRoadEntry(TypeRoad road);

// The layout of an XKB keymap's text, fixed for the session; none when it does not compile.
std::unique_ptr<KeyboardLayout> keymapLayout(const std::string& keymap);

// A type road is usable: reachable, and its keyboard not found unmakeable.
bool usable(const TypeRoadEntry& entry, const InputAccess& access);

}  // namespace platform::input
