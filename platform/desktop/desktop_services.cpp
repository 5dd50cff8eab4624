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
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"
#include "platform/wayland/wayland_connection.h"

namespace platform::desktop {
namespace {

const log::Logger& desktopLogger() {
  static const log::Logger instance(std::string(log::kAppSubsystem), "Desktop");
  return instance;
}

// Without an X11 desktop there is no portable way to learn which application is in front. In a
// Wayland session XWayland's active window names the X11 window that has the focus, as on an X11
// desktop, and names none while a Wayland window has it; a compositor that lists its windows then
// names the focused one's application, though not its process (ForeignToplevelList gives it a
// stand-in, a negative pid).
class WindowlessWorkspace : public Workspace {
 public:
  // `xwayland`: XWayland's EWMH workspace, where it answers. With `reachesXWayland`, a compositor
  // may start XWayland anew after it ended, or only later: its workspace is opened again whenever
  // it is asked for and has none, or lost its own.
  WindowlessWorkspace(std::unique_ptr<X11Workspace> xwayland,
                      std::unique_ptr<ForeignToplevelList> toplevels, bool reachesXWayland)
      : xwayland_(std::move(xwayland)),
        toplevels_(std::move(toplevels)),
        reachesXWayland_(reachesXWayland) {}

  std::optional<RunningApplication> frontmostApplication() override {
    if (hasFocusedX11Window()) {
      if (std::optional<RunningApplication> front = xwayland_->frontmostApplication()) return front;
    }
    return toplevels_ ? toplevels_->activatedApplication() : std::nullopt;
  }
  std::vector<std::string> focusedApplicationIdentifiers() override {
    if (hasFocusedX11Window()) return xwayland_->focusedApplicationIdentifiers();
    if (!toplevels_) return {};
    std::optional<std::string> appId = toplevels_->activatedAppId();
    if (!appId) return {};
    return {std::move(*appId)};
  }
  PseudoTerminalMaster focusedWindowPseudoTerminal() override {
    return hasFocusedX11Window() ? xwayland_->focusedWindowPseudoTerminal()
                                 : PseudoTerminalMaster::unseen;
  }
  bool hasFocusedWindow() override { return hasFocusedX11Window(); }
  bool hasFocusedX11Window() override { return xwayland() && xwayland_->hasFocusedX11Window(); }
  std::optional<RunningApplication> runningApplication(std::int32_t pid) override {
    if (pid < 0) return toplevels_ ? toplevels_->application(pid) : std::nullopt;
    return xwayland() ? xwayland_->runningApplication(pid) : std::nullopt;
  }
  // Only XWayland's windows can be asked to come to the front.
  bool activate(std::int32_t pid) override {
    return pid >= 0 && xwayland() && xwayland_->activate(pid);
  }
  void revealFile(const std::string& path, std::function<void()> failed) override {
    fileManager_->reveal(path, std::move(failed));
  }

 private:
  // XWayland's workspace, opened again where it was lost; none while no X server answers.
  X11Workspace* xwayland() {
    if (reachesXWayland_ && (!xwayland_ || xwayland_->isLost())) {
      const bool lost = xwayland_ != nullptr;
      xwayland_ = X11Workspace::open();
      if (lost) {
        desktopLogger().notice(xwayland_ ? "XWayland's connection was lost; it was opened again"
                                         : "XWayland's connection was lost; no X11 window is "
                                           "known until it answers again");
      }
    }
    return xwayland_.get();
  }

  std::unique_ptr<X11Workspace> xwayland_;
  std::unique_ptr<ForeignToplevelList> toplevels_;
  bool reachesXWayland_;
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
    const std::shared_ptr<wayland::WaylandConnection> compositor =
        wayland::WaylandConnection::session();
    std::unique_ptr<ForeignToplevelList> toplevels = ForeignToplevelList::open(compositor);
    if (!toplevels) {
      desktopLogger().debug(
          "The compositor lists no windows: a Wayland window's application cannot be named, so "
          "a paste there sends the keys that paste in a terminal and elsewhere alike");
    }
    services.workspace =
        std::make_unique<WindowlessWorkspace>(X11Workspace::open(), std::move(toplevels), true);
    // X11 windows paste both selections from XWayland, where the compositor's window manager takes
    // them over.
    services.pasteboard = WaylandClipboard::open(compositor);
    if (services.pasteboard) {
      services.pasteboard =
          X11MirroredPasteboard::wrap(std::move(services.pasteboard), "CLIPBOARD");
    } else {
      desktopLogger().notice(
          "The compositor offers no control of the clipboard; it is reached through XWayland");
    }
    services.primarySelection =
        WaylandClipboard::open(compositor, WaylandClipboard::Selection::primary);
    if (services.primarySelection) {
      services.primarySelection =
          X11MirroredPasteboard::wrap(std::move(services.primarySelection), "PRIMARY");
    } else {
      desktopLogger().notice(
          "The compositor offers no control of the primary selection; it is reached through "
          "XWayland");
    }
  } else if ((services.workspace = X11Workspace::open())) {
    services.workspaceKnowsFocus = true;
  } else {
    desktopLogger().debug("No X server: the frontmost application is unknown");
    services.workspace = std::make_unique<WindowlessWorkspace>(nullptr, nullptr, false);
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
