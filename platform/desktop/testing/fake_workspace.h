#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/workspace.h"

namespace platform::desktop::testing {

// A desktop of made-up applications. activate() is recorded; by default it brings the
// application to the front at once, or the test decides (setOnActivate) or refuses it.
class FakeWorkspace : public Workspace {
 public:
  std::optional<RunningApplication> frontmostApplication() override;
  bool hasFocusedWindow() override {
    return frontmost_.has_value() || windowWithoutProcessFocused_;
  }
  // The desktop's windows are all X11 ones.
  bool hasFocusedX11Window() override { return hasFocusedWindow(); }
  std::vector<std::string> focusedApplicationIdentifiers() override {
    return focusedIdentifiers_ ? *focusedIdentifiers_ : Workspace::focusedApplicationIdentifiers();
  }
  // As set, else what an X11 desktop shows: the frontmost application's process holds no
  // terminal's master, and the process of a window that names none cannot be seen.
  PseudoTerminalMaster focusedWindowPseudoTerminal() override {
    if (focusedPseudoTerminal_) return *focusedPseudoTerminal_;
    return frontmost_ ? PseudoTerminalMaster::notHeld : PseudoTerminalMaster::unseen;
  }
  std::optional<RunningApplication> runningApplication(std::int32_t pid) override;
  bool activate(std::int32_t pid) override;
  void revealFile(const std::string& path, std::function<void()> failed) override {
    revealedFiles_.push_back(path);
    if (revealFails && failed) failed();
  }
  // Nothing on this desktop can show a file.
  bool revealFails = false;

  void addApplication(RunningApplication application);
  // The process quits: it is no longer running (and no longer in front).
  void removeApplication(std::int32_t pid);
  // Brings the application to the front (none: no application in front).
  void setFrontmost(std::optional<std::int32_t> pid) { frontmost_ = pid; }
  // A window whose process is unknown has the focus (none is frontmost then).
  void setWindowWithoutProcessFocused(bool focused) { windowWithoutProcessFocused_ = focused; }
  // The names of the focused window's application, given apart from its process, as a Wayland
  // compositor or an X11 window's class and instance give them (none: the frontmost application's
  // identifier).
  void setFocusedApplicationIdentifiers(std::optional<std::vector<std::string>> identifiers) {
    focusedIdentifiers_ = std::move(identifiers);
  }
  // What is seen of the pseudo-terminals the focused window's process holds (none: as above).
  void setFocusedPseudoTerminal(std::optional<PseudoTerminalMaster> master) {
    focusedPseudoTerminal_ = master;
  }
  // activate() answers false from now on (or true again).
  void setActivationRefused(bool refused) { activationRefused_ = refused; }
  // Replaces the default reaction to an accepted activation (bringing the application to the
  // front at once) with `onActivate`.
  void setOnActivate(std::function<void(std::int32_t)> onActivate) {
    onActivate_ = std::move(onActivate);
  }

  const std::vector<std::int32_t>& activationRequests() const { return activationRequests_; }
  int frontmostQueries() const { return frontmostQueries_; }
  const std::vector<std::string>& revealedFiles() const { return revealedFiles_; }

 private:
  std::map<std::int32_t, RunningApplication> applications_;
  std::optional<std::int32_t> frontmost_;
  bool activationRefused_ = false;
  bool windowWithoutProcessFocused_ = false;
  std::optional<PseudoTerminalMaster> focusedPseudoTerminal_;
  std::optional<std::vector<std::string>> focusedIdentifiers_;
  std::function<void(std::int32_t)> onActivate_;
  std::vector<std::int32_t> activationRequests_;
  int frontmostQueries_ = 0;
  std::vector<std::string> revealedFiles_;
};

}  // namespace platform::desktop::testing
