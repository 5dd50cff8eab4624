#include "platform/desktop/desktop_services.h"

#include "platform/desktop/atspi/atspi_accessibility.h"
#include "platform/desktop/freedesktop/file_manager_reveal.h"
#include "platform/desktop/logind/logind_sleep_wake_notifier.h"
#include "platform/desktop/qt/qt_pasteboard.h"
#include "platform/desktop/wayland/foreign_toplevel_list.h"
#include "platform/desktop/wayland/wayland_clipboard.h"
#include "platform/desktop/x11/x11_alert_sound.h"
#include "platform/desktop/x11/x11_mirrored_pasteboard.h"
#include "platform/desktop/x11/x11_workspace.h"
#include "platform/input/desktop_session.h"
#include "platform/input/wayland/wayland_seat_connection.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace platform::desktop {
namespace {

const log::Logger& desktopLogger() {
  static const log::Logger instance(std::string(log::kAppSubsystem), "Desktop");
  return instance;
}

// Without an X11 desktop there is no portable way to learn which application is in front. In a
// Wayland session XWayland's active window names the X11 window that has the focus, as on an X11
// desktop, and names none while a Wayland window has it; a compositor that lists its windows then
// names the focused one's application, though not its process.
class WindowlessWorkspace : public Workspace {
 public:
  // `xwayland`: XWayland's EWMH workspace, where it answers.
  WindowlessWorkspace(std::unique_ptr<Workspace> xwayland,
                      std::unique_ptr<ForeignToplevelList> toplevels)
      : xwayland_(std::move(xwayland)), toplevels_(std::move(toplevels)) {}

  std::optional<RunningApplication> frontmostApplication() override {
    if (!xwayland_) return std::nullopt;
    return xwayland_->frontmostApplication();
  }
  std::vector<std::string> focusedApplicationIdentifiers() override {
    if (hasFocusedX11Window()) return xwayland_->focusedApplicationIdentifiers();
    if (!toplevels_) return {};
    std::optional<std::string> appId = toplevels_->activatedAppId();
    if (!appId) return {};
    return {std::move(*appId)};
  }
  bool hasFocusedWindow() override { return hasFocusedX11Window(); }
  bool hasFocusedX11Window() override { return xwayland_ && xwayland_->hasFocusedX11Window(); }
  std::optional<RunningApplication> runningApplication(std::int32_t pid) override {
    if (!xwayland_) return std::nullopt;
    return xwayland_->runningApplication(pid);
  }
  bool activate(std::int32_t pid) override { return xwayland_ && xwayland_->activate(pid); }
  void revealFile(const std::string& path, std::function<void()> failed) override {
    fileManager_->reveal(path, std::move(failed));
  }

 private:
  std::unique_ptr<Workspace> xwayland_;
  std::unique_ptr<ForeignToplevelList> toplevels_;
  std::unique_ptr<FileManagerReveal> fileManager_ = FileManagerReveal::onSessionBus();
};

class SilentAlertSound : public AlertSound {
 public:
  void play() override { desktopLogger().debug("No X server: the alert sound is not played"); }
};

}  // namespace

DesktopServices makeDesktopServices() {
  DesktopServices services;
  if (input::DesktopSession::fromEnvironment().isWayland()) {
    desktopLogger().notice(
        "Wayland session: the focused window is the compositor's to know; XWayland names an X11 "
        "window with the focus, and pastes go to whichever window has it");
    std::unique_ptr<ForeignToplevelList> toplevels =
        ForeignToplevelList::open(input::wayland::WaylandSeatConnection::connect());
    if (!toplevels) {
      desktopLogger().debug(
          "The compositor lists no windows: the focused application cannot be named, so a paste "
          "sends Ctrl+V whatever it goes to");
    }
    services.workspace =
        std::make_unique<WindowlessWorkspace>(X11Workspace::open(), std::move(toplevels));
    services.pasteboard = WaylandClipboard::open(input::wayland::WaylandSeatConnection::connect());
    // X11 windows paste it from XWayland, where the compositor's window manager takes it over.
    if (services.pasteboard) {
      services.pasteboard =
          X11MirroredPasteboard::wrap(std::move(services.pasteboard), "CLIPBOARD");
    } else {
      desktopLogger().notice(
          "The compositor offers no control of the clipboard; it is reached through XWayland");
    }
  } else if ((services.workspace = X11Workspace::open())) {
    services.workspaceKnowsFocus = true;
  } else {
    desktopLogger().debug("No X server: the frontmost application is unknown");
    services.workspace = std::make_unique<WindowlessWorkspace>(nullptr, nullptr);
  }
  if (!services.pasteboard) services.pasteboard = std::make_unique<QtPasteboard>();
  services.primarySelection = QtPasteboard::primarySelection();
  services.accessibility = std::make_unique<AtspiAccessibility>();
  services.sleepWake = std::make_unique<LogindSleepWakeNotifier>();
  services.alertSound = X11AlertSound::open();
  if (!services.alertSound) services.alertSound = std::make_unique<SilentAlertSound>();
  return services;
}

}  // namespace platform::desktop
