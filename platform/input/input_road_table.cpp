#include "platform/input/input_road_table.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "platform/input/evdev/evdev_key_event_source.h"
#include "platform/input/evdev/uinput_keyboard.h"
#include "platform/input/fn_key_merging_source.h"
#include "platform/input/wayland/wayland_virtual_keyboard.h"
#include "platform/input/x11/x11_active_window.h"
#include "platform/input/x11/x11_key_event_source.h"
#include "platform/input/x11/x11_keyboard_layout.h"
#include "platform/input/x11/x11_synthetic_keyboard.h"
#include "platform/input/xkb_keymap.h"
#include "platform/wayland/wayland_connection.h"

namespace platform::input {
namespace {

using x11::X11KeyEventSource;

// A layout that does not change while the session lasts: one xkbcommon keymap.
class FixedLayout : public KeyboardLayout {
 public:
  explicit FixedLayout(XkbKeymap keymap) : keymap_(std::move(keymap)) {}
  std::optional<KeyLabel> labelForKeyCode(std::uint32_t keyCode) override {
    return keymap_.labelForKeyCode(keyCode);
  }
  std::optional<std::uint32_t> keyCodeForCharacter(char32_t character) override {
    return keymap_.keyCodeForCharacter(character);
  }

 private:
  XkbKeymap keymap_;
};

std::unique_ptr<KeyboardLayout> fixedLayout(const RoadParts& parts) {
  return keymapLayout(parts.keymap);
}

// Keys sent past the X server come back to an X server's listener as the seat's: only there
// must the keyboard record them.
std::shared_ptr<SyntheticEventLedger> seatLedger(const RoadParts& parts,
                                                 std::shared_ptr<SyntheticEventLedger> ledger) {
  return parts.roads.listen == ListenRoad::xinput2 ? std::move(ledger) : nullptr;
}

InputAccessProblem x11Listening(const RoadProbes& probes) {
  return probes.x11 ? probes.x11->listenProblem() : InputAccessProblem::missingDisplayExtension;
}
InputAccessProblem x11Typing(const RoadProbes& probes) {
  return probes.x11 ? probes.x11->injectProblem() : InputAccessProblem::missingDisplayExtension;
}
InputAccessProblem deviceListening(const RoadProbes& probes) {
  return probes.devices ? probes.devices->listenProblem()
                        : InputAccessProblem::inputDevicesNotReadable;
}
InputAccessProblem deviceTyping(const RoadProbes& probes) {
  return probes.devices ? probes.devices->injectProblem() : InputAccessProblem::uinputNotWritable;
}

const ListenRoadEntry kXInput2{
    .road = ListenRoad::xinput2,
    .name = "the X server's XInput2",
    .reachable = [](const InputAccess& access) { return access.xServerReachable; },
    .why = "an X server answers",
    .whyInWaylandSession = "XWayland, which sees the keys of X11 windows only",
    .whyNot = "no X server",
    .make = [](const RoadParts& parts,
               std::shared_ptr<SyntheticEventLedger> ledger) -> std::unique_ptr<KeyEventSource> {
      const auto ownKeys = parts.roads.type == TypeRoad::xtest
                               ? X11KeyEventSource::OwnKeysArrive::throughXTest
                               : X11KeyEventSource::OwnKeysArrive::throughTheSeat;
      auto keys = std::make_unique<X11KeyEventSource>(
          std::move(ledger), X11KeyEventSource::kHandlerTimeLimit, ownKeys);
      if (!parts.roads.fnFromInputDevices) return keys;
      return std::make_unique<FnKeyMergingSource>(
          std::move(keys), std::make_unique<evdev::EvdevKeyEventSource>(
                               evdev::UinputKeyboard::kDeviceName, parts.paths.inputFolder,
                               evdev::EvdevKeyEventSource::Scope::fnKeyOnly));
    },
    .problem = x11Listening,
};

const ListenRoadEntry kInputDevices{
    .road = ListenRoad::inputDevices,
    .name = "the keyboard devices in /dev/input",
    .reachable = [](const InputAccess& access) { return access.inputDevicesReadable; },
    .why = "readable, in every window",
    .whyInWaylandSession = "readable, in every window",
    .whyNot = "none is readable; the \"input\" group gives access",
    .make = [](const RoadParts& parts,
               std::shared_ptr<SyntheticEventLedger>) -> std::unique_ptr<KeyEventSource> {
      // Our own keys come from a device of ours, which it does not read.
      return std::make_unique<evdev::EvdevKeyEventSource>(evdev::UinputKeyboard::kDeviceName,
                                                          parts.paths.inputFolder);
    },
    .problem = deviceListening,
};

const TypeRoadEntry kXTest{
    .road = TypeRoad::xtest,
    .name = "the X server's XTEST",
    .reachable = [](const InputAccess& access) { return access.xServerReachable; },
    .why = "an X server answers",
    .whyInWaylandSession = "XWayland, which reaches X11 windows only",
    .whyNot = "no X server",
    .make =
        [](const RoadParts&, std::shared_ptr<SyntheticEventLedger> ledger) {
          return TypingParts{x11::X11SyntheticKeyboard::open(std::move(ledger)),
                             x11::X11KeyboardLayout::open()};
        },
    .problem = x11Typing,
    .unmade = InputAccessProblem::missingDisplayExtension,
};

const TypeRoadEntry kUinput{
    .road = TypeRoad::uinput,
    .name = "uinput",
    .reachable = [](const InputAccess& access) { return access.uinputWritable; },
    .why = "/dev/uinput is writable",
    .whyInWaylandSession = "/dev/uinput is writable",
    .whyNot = "/dev/uinput is not writable",
    .make =
        [](const RoadParts& parts, std::shared_ptr<SyntheticEventLedger> ledger) {
          return TypingParts{
              evdev::UinputKeyboard::open(parts.paths.uinput, parts.paths.inputFolder,
                                          XkbKeymap::fromText(parts.keymap),
                                          seatLedger(parts, std::move(ledger))),
              fixedLayout(parts)};
        },
    .problem = deviceTyping,
    .unmade = InputAccessProblem::uinputNotWritable,
};

const TypeRoadEntry kVirtualKeyboard{
    .road = TypeRoad::virtualKeyboard,
    .name = "the virtual keyboard",
    .reachable = [](const InputAccess& access) { return access.virtualKeyboardOffered; },
    .why = "offered by the compositor",
    .whyInWaylandSession = "offered by the compositor",
    .whyNot = "not offered by the compositor",
    .make =
        [](const RoadParts& parts, std::shared_ptr<SyntheticEventLedger> ledger) {
          TypingParts made{nullptr, fixedLayout(parts)};
          if (std::optional<XkbKeymap> layout = XkbKeymap::fromText(parts.keymap)) {
            auto x11Focus = std::make_shared<x11::X11ActiveWindow>();
            made.keyboard = wayland::WaylandVirtualKeyboard::open(
                parts.compositor, std::move(*layout), seatLedger(parts, std::move(ledger)),
                [x11Focus] { return x11Focus->hasFocus(); });
          }
          return made;
        },
    // Made, it needs nothing the user can take away.
    .problem = [](const RoadProbes&) { return InputAccessProblem::none; },
    .unmade = InputAccessProblem::virtualKeyboardRefused,
};

// The orders of preference.
const std::array<ListenRoadEntry, 2> kX11Listen{kXInput2, kInputDevices};
const std::array<ListenRoadEntry, 2> kWaylandListen{kInputDevices, kXInput2};
const std::array<TypeRoadEntry, 2> kX11Type{kXTest, kUinput};
const std::array<TypeRoadEntry, 3> kWaylandType{kUinput, kVirtualKeyboard, kXTest};

}  // namespace

std::span<const ListenRoadEntry> listenRoads(bool waylandSession) {
  if (waylandSession) return kWaylandListen;
  return kX11Listen;
}

std::span<const TypeRoadEntry> typeRoads(bool waylandSession) {
  if (waylandSession) return kWaylandType;
  return kX11Type;
}

const ListenRoadEntry& listenRoadEntry(ListenRoad road) {
  return *std::find_if(kWaylandListen.begin(), kWaylandListen.end(),
                       [&](const ListenRoadEntry& entry) { return entry.road == road; });
}

const TypeRoadEntry& typeRoadEntry(TypeRoad road) {
  return *std::find_if(kWaylandType.begin(), kWaylandType.end(),
                       [&](const TypeRoadEntry& entry) { return entry.road == road; });
}

std::unique_ptr<KeyboardLayout> keymapLayout(const std::string& keymap) {
  std::optional<XkbKeymap> compiled = XkbKeymap::fromText(keymap);
  if (!compiled) return nullptr;
  return std::make_unique<FixedLayout>(std::move(*compiled));
}

bool usable(const TypeRoadEntry& entry, const InputAccess& access) {
  return entry.reachable(access) &&
         std::find(access.unmade.begin(), access.unmade.end(), entry.road) == access.unmade.end();
}

}  // namespace platform::input
