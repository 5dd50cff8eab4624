#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/workspace.h"

struct _XDisplay;

namespace platform::desktop {

class FileManagerReveal;

// The applications of an X11 desktop through the window manager's EWMH properties: the active
// window (_NET_ACTIVE_WINDOW) and its process (_NET_WM_PID); activation asks the window manager
// with a _NET_ACTIVE_WINDOW message. Without a window manager that supports it, the X server's
// input focus stands in: the focused window is the frontmost, and activation raises the window
// and gives it the focus directly.
class X11Workspace : public Workspace {
 public:
  // None when the X server cannot be reached.
  static std::unique_ptr<X11Workspace> open();
  ~X11Workspace() override;

  // Whether its connection to the X server was lost (the server ended): it names no window since.
  bool isLost() const;

  std::optional<RunningApplication> frontmostApplication() override;
  bool hasFocusedWindow() override;
  bool hasFocusedX11Window() override { return hasFocusedWindow(); }
  std::vector<std::string> focusedApplicationIdentifiers() override;
  PseudoTerminalMaster focusedWindowPseudoTerminal() override;
  std::optional<RunningApplication> runningApplication(std::int32_t pid) override;
  bool activate(std::int32_t pid) override;
  void revealFile(const std::string& path, std::function<void()> failed) override;

 private:
  explicit X11Workspace(_XDisplay* display);

  bool windowManagerSupports(const char* atom);
  std::optional<unsigned long> activeWindow();
  // The window itself or its nearest ancestor below the root that names its process.
  std::optional<unsigned long> clientWindow(unsigned long window);
  // The active window's client window, or the active window where none names its process; none
  // when no window is active or the connection is lost.
  std::optional<unsigned long> focusedWindow();
  // The process the window names (_NET_WM_PID), of whichever machine its client runs on.
  std::optional<std::int32_t> windowPid(unsigned long window);
  // That process where it is one of this machine's: none for a client of another machine
  // (WM_CLIENT_MACHINE).
  std::optional<std::int32_t> localProcess(unsigned long window);
  std::vector<unsigned long> clientWindows();
  std::optional<unsigned long> windowOfProcess(std::int32_t pid);
  RunningApplication describe(std::int32_t pid, std::optional<unsigned long> window);
  // The window's class and instance (WM_CLASS), those it has.
  std::vector<std::string> windowClass(unsigned long window);

  _XDisplay* display_;
  std::unique_ptr<FileManagerReveal> fileManager_;
};

}  // namespace platform::desktop
