#include "platform/desktop/desktop_services.h"

#include "platform/desktop/atspi/atspi_accessibility.h"
#include "platform/desktop/freedesktop/file_manager_reveal.h"
#include "platform/desktop/logind/logind_sleep_wake_notifier.h"
#include "platform/desktop/qt/qt_pasteboard.h"
#include "platform/desktop/wayland/foreign_toplevel_list.h"
#include "platform/desktop/wayland/wayland_clipboard.h"
#include "platform/desktop/x11/x11_alert_sound.h"
#include "platform/desktop/x11/x11_workspace.h"
#include "platform/input/desktop_session.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"
#include "platform/wayland/wayland_connection.h"

namespace platform::desktop {
namespace {

const log::Logger& desktopLogger() {
  static const log::Logger instance(std::string(log::kAppSubsystem), "Desktop");
  return instance;
}

// Without an X11 desktop there is no portable way to learn which application is in front: no
// application is, so pastes go to whatever has the focus. A compositor that lists its windows
// names the focused one's application, though not its process (ForeignToplevelList gives it a
// stand-in).
class WindowlessWorkspace : public Workspace {
 public:
  explicit WindowlessWorkspace(std::unique_ptr<ForeignToplevelList> toplevels)
      : toplevels_(std::move(toplevels)) {}

  std::optional<RunningApplication> frontmostApplication() override {
    return toplevels_ ? toplevels_->activatedApplication() : std::nullopt;
  }
  std::vector<std::string> focusedApplicationIdentifiers() override {
    if (!toplevels_) return {};
    std::optional<std::string> appId = toplevels_->activatedAppId();
    if (!appId) return {};
    return {std::move(*appId)};
  }
  bool hasFocusedWindow() override { return false; }
  std::optional<RunningApplication> runningApplication(std::int32_t pid) override {
    return toplevels_ ? toplevels_->application(pid) : std::nullopt;
  }
  bool activate(std::int32_t) override { return false; }
  void revealFile(const std::string& path, std::function<void()> failed) override {
    fileManager_->reveal(path, std::move(failed));
  }

 private:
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
        "Wayland session: the focused window is the compositor's to know; pastes go to whichever "
        "window has the focus");
    const std::shared_ptr<wayland::WaylandConnection> compositor =
        wayland::WaylandConnection::session();
    std::unique_ptr<ForeignToplevelList> toplevels = ForeignToplevelList::open(compositor);
    if (!toplevels) {
      desktopLogger().debug(
          "The compositor lists no windows: the focused application cannot be named, so a paste "
          "sends Ctrl+V whatever it goes to");
    }
    services.workspace = std::make_unique<WindowlessWorkspace>(std::move(toplevels));
    services.pasteboard = WaylandClipboard::open(compositor);
    if (!services.pasteboard) {
      desktopLogger().notice(
          "The compositor offers no control of the clipboard; it is reached through XWayland");
    }
    services.primarySelection =
        WaylandClipboard::open(compositor, WaylandClipboard::Selection::primary);
    if (!services.primarySelection) {
      desktopLogger().notice(
          "The compositor offers no control of the primary selection; it is reached through "
          "XWayland");
    }
  } else if ((services.workspace = X11Workspace::open())) {
    services.workspaceKnowsFocus = true;
  } else {
    desktopLogger().debug("No X server: the frontmost application is unknown");
    services.workspace = std::make_unique<WindowlessWorkspace>(nullptr);
  }
  if (!services.pasteboard) services.pasteboard = std::make_unique<QtPasteboard>();
  if (!services.primarySelection) services.primarySelection = QtPasteboard::primarySelection();
  services.accessibility = std::make_unique<AtspiAccessibility>();
  services.sleepWake = std::make_unique<LogindSleepWakeNotifier>();
  services.alertSound = X11AlertSound::open();
  if (!services.alertSound) services.alertSound = std::make_unique<SilentAlertSound>();
  return services;
}

}  // namespace platform::desktop
