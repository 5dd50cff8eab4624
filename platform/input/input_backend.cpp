#include "platform/input/input_backend.h"

#include <X11/Xlib.h>

#include <optional>
#include <string>

#include "platform/input/evdev/evdev_input_access_probe.h"
#include "platform/input/input_road_table.h"
#include "platform/input/session_input_access_probe.h"
#include "platform/input/synthetic_event_ledger.h"
#include "platform/input/x11/x11_errors.h"
#include "platform/input/x11/x11_input_access_probe.h"
#include "platform/input/xkb_keymap.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"
#include "platform/wayland/wayland_connection.h"

namespace platform::input {
namespace {

using ::platform::wayland::WaylandConnection;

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

InputAccess gatherAccess(const DesktopSession& session, RoadParts& parts) {
  InputAccess access;
  access.xServerReachable = x11Reachable();
  evdev::EvdevInputAccessProbe devices(parts.paths.inputFolder, parts.paths.uinput);
  access.inputDevicesReadable = devices.listenProblem() == InputAccessProblem::none;
  access.uinputWritable = devices.injectProblem() == InputAccessProblem::none;
  if (session.waylandDisplay) {
    parts.compositor = WaylandConnection::session();
    access.virtualKeyboardOffered =
        parts.compositor && parts.compositor->virtualKeyboardManager() != nullptr;
  }
  return access;
}

// The keymap keys are sent in, away from the X server: the compositor's, which it applies to
// every keyboard of the seat, else xkbcommon's from the environment.
std::string keyboardKeymapText(WaylandConnection* compositor) {
  if (compositor != nullptr) {
    if (std::optional<std::string> text = compositor->seatKeymap()) return *text;
  }
  const std::optional<XkbKeymap> environment = XkbKeymap::fromEnvironment();
  return environment ? environment->text() : std::string();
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

InputBackend makeInputBackend(const InputDevicePaths& paths) {
  const DesktopSession session = DesktopSession::fromEnvironment();
  RoadParts parts;
  parts.paths = paths;
  InputAccess access = gatherAccess(session, parts);
  parts.keymap = keyboardKeymapText(parts.compositor.get());

  auto ledger = std::make_shared<SyntheticEventLedger>();
  InputBackend backend;
  backend.paths = paths;
  TypingParts typing;
  // The first road whose keyboard can be made; one that cannot is passed over for the next.
  for (;;) {
    parts.roads = chooseInputRoads(session, access);
    const TypeRoadEntry& entry = typeRoadEntry(parts.roads.type);
    if (!usable(entry, access)) break;
    typing = entry.make(parts, ledger);
    if (typing.keyboard) break;
    inputLogger().error("The keyboard of %{public}s could not be made", std::string(entry.name));
    access.unmade.push_back(entry.road);
  }
  backend.roads = parts.roads;
  logRoads(backend.roads, access);
  backend.keyboard = std::move(typing.keyboard);
  // Without a keyboard, key names still come from the keymap keys would have been sent in.
  backend.layout = typing.layout ? std::move(typing.layout) : keymapLayout(parts.keymap);
  backend.source = listenRoadEntry(backend.roads.listen).make(parts, ledger);

  const bool usesX11 =
      backend.roads.listen == ListenRoad::xinput2 || backend.roads.type == TypeRoad::xtest;
  backend.access = std::make_unique<SessionInputAccessProbe>(
      backend.roads, backend.keyboard != nullptr,
      std::make_unique<evdev::EvdevInputAccessProbe>(paths.inputFolder, paths.uinput),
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

std::unique_ptr<KeyEventSource> makeListenOnlySource(const InputRoads& roads,
                                                     const InputDevicePaths& paths) {
  RoadParts parts;
  parts.roads = roads;
  parts.paths = paths;
  return listenRoadEntry(roads.listen).make(parts, std::make_shared<SyntheticEventLedger>());
}

}  // namespace platform::input
