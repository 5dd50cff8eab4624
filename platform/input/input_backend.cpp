#include "platform/input/input_backend.h"

#include <X11/Xlib.h>

#include <optional>
#include <string>

#include "platform/input/evdev/evdev_input_access_probe.h"
#include "platform/input/evdev/evdev_key_event_source.h"
#include "platform/input/evdev/uinput_keyboard.h"
#include "platform/input/fn_key_merging_source.h"
#include "platform/input/session_input_access_probe.h"
#include "platform/input/synthetic_event_ledger.h"
#include "platform/input/wayland/wayland_seat_connection.h"
#include "platform/input/wayland/wayland_virtual_keyboard.h"
#include "platform/input/x11/x11_errors.h"
#include "platform/input/x11/x11_input_access_probe.h"
#include "platform/input/x11/x11_key_event_source.h"
#include "platform/input/x11/x11_keyboard_layout.h"
#include "platform/input/x11/x11_synthetic_keyboard.h"
#include "platform/input/xkb_keymap.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace platform::input {
namespace {

using x11::X11KeyEventSource;

const log::Logger& inputLogger() {
  static const log::Logger instance(std::string(log::kAppSubsystem), "Input");
  return instance;
}

bool x11Reachable() {
  x11::installErrorHandlers();
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XCloseDisplay(display);
  return true;
}

// Stands in for a part the desktop cannot give: every call fails, so callers report failure
// rather than pretending to have typed or looked anything up.
class UnavailableKeyboard : public SyntheticKeyboard {
 public:
  bool postKeys(std::span<const KeyStroke>) override { return false; }
  bool typeText(std::string_view) override { return false; }
  bool postNeutralKeyTap() override { return false; }
};

class UnavailableLayout : public KeyboardLayout {
 public:
  std::optional<KeyLabel> labelForKeyCode(std::uint32_t) override { return std::nullopt; }
  std::optional<std::uint32_t> keyCodeForCharacter(char32_t) override { return std::nullopt; }
};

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

// What the session gives access to, and the compositor's connection where it answered.
struct SessionReach {
  InputAccess access;
  std::unique_ptr<wayland::WaylandSeatConnection> compositor;
};

SessionReach gatherAccess(const DesktopSession& session) {
  SessionReach reach;
  reach.access.xServerReachable = x11Reachable();
  evdev::EvdevInputAccessProbe devices;
  reach.access.inputDevicesReadable = devices.listenProblem() == InputAccessProblem::none;
  reach.access.uinputWritable = devices.injectProblem() == InputAccessProblem::none;
  if (session.waylandDisplay) {
    reach.compositor = wayland::WaylandSeatConnection::connect();
    reach.access.virtualKeyboardOffered =
        reach.compositor && reach.compositor->virtualKeyboardManager() != nullptr;
  }
  return reach;
}

// The keymap keys are sent in, away from the X server: the compositor's, which it applies to
// every keyboard of the seat, else xkbcommon's from the environment.
std::string keyboardKeymapText(wayland::WaylandSeatConnection* compositor) {
  if (compositor != nullptr) {
    if (std::optional<std::string> text = compositor->seatKeymap()) return *text;
  }
  const std::optional<XkbKeymap> environment = XkbKeymap::fromEnvironment();
  return environment ? environment->text() : std::string();
}

std::unique_ptr<KeyEventSource> makeSource(const InputRoads& roads,
                                           std::shared_ptr<SyntheticEventLedger> ledger) {
  if (roads.listen == ListenRoad::inputDevices) {
    return std::make_unique<evdev::EvdevKeyEventSource>(evdev::UinputKeyboard::kDeviceName);
  }
  const auto ownKeys = roads.type == TypeRoad::xtest
                           ? X11KeyEventSource::OwnKeysArrive::throughXTest
                           : X11KeyEventSource::OwnKeysArrive::throughTheSeat;
  auto keys = std::make_unique<X11KeyEventSource>(std::move(ledger),
                                                  X11KeyEventSource::kHandlerTimeLimit, ownKeys);
  if (!roads.fnFromInputDevices) return keys;
  return std::make_unique<FnKeyMergingSource>(
      std::move(keys),
      std::make_unique<evdev::EvdevKeyEventSource>(evdev::UinputKeyboard::kDeviceName, "/dev/input",
                                                   evdev::EvdevKeyEventSource::Scope::fnKeyOnly));
}

void logRoads(const InputRoads& roads, const InputAccess& access) {
  const std::string listen = describeListenRoad(roads, access);
  const std::string type = describeTypeRoad(roads, access);
  const bool partial = roads.listensInX11WindowsOnly() || roads.typesInX11WindowsOnly();
  if (partial) {
    inputLogger().notice("%{public}s", listen);
    inputLogger().notice("%{public}s", type);
  } else {
    inputLogger().info("%{public}s", listen);
    inputLogger().info("%{public}s", type);
  }
}

}  // namespace

InputBackend makeInputBackend() {
  const DesktopSession session = DesktopSession::fromEnvironment();
  SessionReach reach = gatherAccess(session);
  InputBackend backend;
  backend.roads = chooseInputRoads(session, reach.access);
  const InputRoads& roads = backend.roads;
  logRoads(roads, reach.access);

  auto ledger = std::make_shared<SyntheticEventLedger>();
  // Keys sent past the X server come back to an X server's listener as the seat's.
  const std::shared_ptr<SyntheticEventLedger> seatLedger =
      roads.listen == ListenRoad::xinput2 && roads.type != TypeRoad::xtest ? ledger : nullptr;
  if (roads.type == TypeRoad::xtest) {
    backend.keyboard = x11::X11SyntheticKeyboard::open(ledger);
    backend.layout = x11::X11KeyboardLayout::open();
  } else {
    const std::string keymap = keyboardKeymapText(reach.compositor.get());
    if (roads.type == TypeRoad::uinput) {
      backend.keyboard = evdev::UinputKeyboard::open(XkbKeymap::fromText(keymap), seatLedger);
    } else if (std::optional<XkbKeymap> layout = XkbKeymap::fromText(keymap)) {
      backend.keyboard = wayland::WaylandVirtualKeyboard::open(std::move(reach.compositor),
                                                               std::move(*layout), seatLedger);
    }
    if (std::optional<XkbKeymap> layout = XkbKeymap::fromText(keymap)) {
      backend.layout = std::make_unique<FixedLayout>(std::move(*layout));
    }
  }
  backend.source = makeSource(roads, ledger);

  const bool usesX11 = roads.listen == ListenRoad::xinput2 || roads.type == TypeRoad::xtest;
  backend.access = std::make_unique<SessionInputAccessProbe>(
      roads, std::make_unique<evdev::EvdevInputAccessProbe>(),
      usesX11 ? std::make_unique<x11::X11InputAccessProbe>() : nullptr);

  if (!backend.keyboard) {
    inputLogger().error("Synthetic keys are unavailable; pasting and typing will fail");
    backend.keyboard = std::make_unique<UnavailableKeyboard>();
  }
  if (!backend.layout) {
    inputLogger().error("The keyboard layout is unavailable; key names fall back to fixed ones");
    backend.layout = std::make_unique<UnavailableLayout>();
  }
  return backend;
}

std::unique_ptr<KeyEventSource> makeListenOnlySource(const InputRoads& roads) {
  return makeSource(roads, std::make_shared<SyntheticEventLedger>());
}

}  // namespace platform::input
