#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/testing/temporary_folder.h"

namespace platform::desktop::testing {

class ChildProcess;
class SwaySession;

// A Wayland-native window: the foot terminal in the session's compositor, whose shell writes
// every byte it receives (in raw mode: no echo, no line editing) to a file, so a test reads what
// was typed or pasted into it. Control+V pastes the clipboard there, as in most applications.
class FootTerminal {
 public:
  // Starts the terminal and waits until it has the focus. Throws std::runtime_error when it
  // does not come up.
  explicit FootTerminal(const SwaySession& session);
  ~FootTerminal();
  FootTerminal(const FootTerminal&) = delete;
  FootTerminal& operator=(const FootTerminal&) = delete;

  // What it has received so far.
  std::string text() const;

  // Runs the calling thread's Qt event loop (so a clipboard this process owns is served) until
  // the text equals `expected`; fails, naming the text, only at the event limit.
  ::testing::AssertionResult waitForText(const std::string& expected) const;

  // Gives it the focus again.
  bool focus() const;

 private:
  const SwaySession& session_;
  platform::testing::TemporaryFolder folder_{"sayl-test-foot"};
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace platform::desktop::testing
