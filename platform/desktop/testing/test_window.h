#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

namespace platform::desktop::testing {

class ChildProcess;

// A small application in a process of its own, on the current DISPLAY: one window with a text
// area that takes the focus, and a menu "Edit" with an item "Paste". It records the text area's
// content in a file after every change, so a test reads what was typed or pasted into it. Being
// another process, it answers clipboard and accessibility requests while the test waits.
class TestWindow {
 public:
  static constexpr const char* kTitle = "sayl-test-window";

  // What the application holds besides its window.
  enum class Holding {
    nothing,
    // A pseudo-terminal's master, as an editor with a terminal panel does.
    terminalPanel,
  };

  // Starts the application and waits until its window is shown and focused. Throws
  // std::runtime_error when it does not come up within a few seconds.
  explicit TestWindow(Holding holding = Holding::nothing);
  ~TestWindow();
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  pid_t pid() const;
  // Its top-level X window.
  std::uint64_t windowId() const { return windowId_; }

  // The text area's content as last recorded.
  std::string text() const;

  // Runs the calling thread's Qt event loop (so a clipboard this process owns is served) until
  // the text equals `expected`; fails, naming the text, only at the event limit.
  ::testing::AssertionResult waitForText(const std::string& expected) const;

  // Gives the window the X server's input focus again, as a window manager would.
  void focus() const;

  // Whether the X server gives it the keyboard input now. A compositor may say a window has the
  // focus before its X server has been told.
  bool hasInputFocus() const;

  // Takes the window's _NET_WM_PID away, as toolkits that never set it leave their windows.
  void forgetProcessId() const;

 private:
  std::string folder_;
  std::string textFile_;
  std::unique_ptr<ChildProcess> process_;
  std::uint64_t windowId_ = 0;
};

}  // namespace platform::desktop::testing
