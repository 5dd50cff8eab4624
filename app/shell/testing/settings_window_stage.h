#pragma once

#include <array>
#include <memory>
#include <string_view>

class QQuickWindow;

namespace sayl {
class SaylMacOSApp;
}

namespace sayl::testing {

// The settings window of the whole application, built on the test platform's doubles (no sound
// server, no keyboard, no network) with the Max model on disk and a cleanup pattern of the user's
// own, and opened the way the menu opens it, for the pictures and the accessibility check. Needs a
// QApplication, since the application makes its tray menu.
class SettingsWindowStage {
 public:
  // The window's tabs, in the order it shows them.
  static constexpr std::array<std::string_view, 6> tabs = {"general", "hotkey",      "models",
                                                           "text",    "permissions", "diagnostics"};

  SettingsWindowStage();
  ~SettingsWindowStage();
  SettingsWindowStage(const SettingsWindowStage&) = delete;
  SettingsWindowStage& operator=(const SettingsWindowStage&) = delete;

  // Opens the window on the tab `tag` and waits until it is on screen; null, with the reason on
  // standard error, when the window or its view did not load.
  QQuickWindow* show(std::string_view tag);

  // The application the window belongs to, with its other windows and menus.
  SaylMacOSApp& application() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace sayl::testing
