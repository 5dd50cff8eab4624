#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/temporary_folder.h"

namespace platform::desktop::testing {

// What the shell of a terminal emulator receives, in raw mode (no echo, no line editing): every
// byte typed or pasted into the terminal, written to a file the test reads. Pasted text arrives as
// it is, a key the terminal takes for a control character as that byte.
class RawTerminalCapture {
 public:
  RawTerminalCapture();

  // The shell's command line, for a terminal's "run this" argument: it writes "ready", then a
  // space and `report` as the shell expands it ("$WINDOWID"), to descriptor 3 once it listens.
  std::vector<std::string> shellCommand(const std::string& report = "") const;

  // What the shell has received so far.
  std::string text() const;

  // Runs the calling thread's Qt event loop (so a selection or clipboard this process owns is
  // served) until the text equals `expected`; fails, naming the text, only at the event limit.
  ::testing::AssertionResult waitForText(const std::string& expected) const;

 private:
  platform::testing::TemporaryFolder folder_{"sayl-test-terminal"};
};

}  // namespace platform::desktop::testing
