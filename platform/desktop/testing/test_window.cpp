#include "platform/desktop/testing/test_window.h"

// Before Xlib, whose macros (Bool, Status) break the Qt headers it brings.
#include "platform/testing/wait_until.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "platform/desktop/testing/child_process.h"
#include "platform/files/read_file.h"

namespace platform::desktop::testing {

TestWindow::TestWindow(Holding holding) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "sayl-test-window-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  textFile_ = folder_ + "/text";
  std::vector<std::string> arguments{SAYL_TEST_WINDOW_PATH, textFile_, "{fd}"};
  if (holding == Holding::terminalPanel) arguments.emplace_back("--terminal-panel");
  process_ = std::make_unique<ChildProcess>(std::move(arguments), 3);
  const std::optional<std::string> line = process_->readLine();
  if (!line || line->rfind("ready ", 0) != 0) {
    throw std::runtime_error("the test window did not come up");
  }
  windowId_ = std::stoull(line->substr(6));
}

TestWindow::~TestWindow() {
  process_.reset();
  std::error_code error;
  std::filesystem::remove_all(folder_, error);
}

pid_t TestWindow::pid() const { return process_->pid(); }

std::string TestWindow::text() const { return files::readWholeFile(textFile_).value_or(""); }

::testing::AssertionResult TestWindow::waitForText(const std::string& expected) const {
  ::testing::AssertionResult result = platform::testing::waitUntil(
      [&] { return text() == expected; }, "the test window to show \"" + expected + "\"");
  if (!result) result << "; it holds \"" << text() << "\"";
  return result;
}

bool TestWindow::hasInputFocus() const {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  Window focused = 0;
  int revert = 0;
  XGetInputFocus(display, &focused, &revert);
  XCloseDisplay(display);
  return focused == static_cast<Window>(windowId_);
}

void TestWindow::focus() const {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  const auto window = static_cast<Window>(windowId_);
  XRaiseWindow(display, window);
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
}

void TestWindow::forgetProcessId() const {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  XDeleteProperty(display, static_cast<Window>(windowId_),
                  XInternAtom(display, "_NET_WM_PID", False));
  XSync(display, False);
  XCloseDisplay(display);
}

}  // namespace platform::desktop::testing
