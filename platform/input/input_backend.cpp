#include "platform/input/input_backend.h"

#include <X11/Xlib.h>

#include "platform/input/evdev/evdev_input_access_probe.h"
#include "platform/input/evdev/evdev_key_event_source.h"
#include "platform/input/evdev/uinput_keyboard.h"
#include "platform/input/synthetic_event_ledger.h"
#include "platform/input/x11/x11_errors.h"
#include "platform/input/x11/x11_input_access_probe.h"
#include "platform/input/x11/x11_key_event_source.h"
#include "platform/input/x11/x11_keyboard_layout.h"
#include "platform/input/x11/x11_synthetic_keyboard.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace platform::input {
namespace {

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

// The evdev backend's layout: xkbcommon's keymap from the environment, fixed for the session.
class EnvironmentLayout : public KeyboardLayout {
 public:
  explicit EnvironmentLayout(XkbKeymap keymap) : keymap_(std::move(keymap)) {}
  std::optional<KeyLabel> labelForKeyCode(std::uint32_t keyCode) override {
    return keymap_.labelForKeyCode(keyCode);
  }
  std::optional<std::uint32_t> keyCodeForCharacter(char32_t character) override {
    return keymap_.keyCodeForCharacter(character);
  }

 private:
  XkbKeymap keymap_;
};

}  // namespace

InputBackend makeInputBackend() {
  InputBackend backend;
  if (x11Reachable()) {
    auto ledger = std::make_shared<SyntheticEventLedger>();
    backend.kind = InputBackendKind::x11;
    backend.source = std::make_unique<x11::X11KeyEventSource>(ledger);
    backend.keyboard = x11::X11SyntheticKeyboard::open(ledger);
    backend.layout = x11::X11KeyboardLayout::open();
    backend.access = std::make_unique<x11::X11InputAccessProbe>();
  } else {
    backend.kind = InputBackendKind::evdev;
    backend.source =
        std::make_unique<evdev::EvdevKeyEventSource>(evdev::UinputKeyboard::kDeviceName);
    backend.keyboard = evdev::UinputKeyboard::open(XkbKeymap::fromEnvironment());
    if (std::optional<XkbKeymap> keymap = XkbKeymap::fromEnvironment()) {
      backend.layout = std::make_unique<EnvironmentLayout>(std::move(*keymap));
    }
    backend.access = std::make_unique<evdev::EvdevInputAccessProbe>();
  }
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

}  // namespace platform::input
