#pragma once

#include <memory>
#include <string>

#include "platform/desktop/testing/raw_terminal_capture.h"

namespace platform::desktop::testing {

class ChildProcess;
class SwaySession;

// A Wayland-native window: the foot terminal in the session's compositor, with foot's own
// defaults (whatever configuration the user has), whose shell records what it receives. Its
// application id is foot's own, and Ctrl+Shift+V pastes the clipboard there; Ctrl+V reaches the
// shell as a control character.
class FootTerminal : private RawTerminalCapture {
 public:
  // What it has received so far, and the wait for a text (see RawTerminalCapture).
  using RawTerminalCapture::text;
  using RawTerminalCapture::waitForText;

  static constexpr const char* kAppId = "foot";

  // Starts the terminal and waits until it has the focus. Throws std::runtime_error when it
  // does not come up.
  explicit FootTerminal(const SwaySession& session);
  ~FootTerminal();
  FootTerminal(const FootTerminal&) = delete;
  FootTerminal& operator=(const FootTerminal&) = delete;

  // Gives it the focus again and waits until it has it.
  bool focus() const;

 private:
  const SwaySession& session_;
  platform::testing::TemporaryFolder folder_{"sayl-test-foot"};
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace platform::desktop::testing
