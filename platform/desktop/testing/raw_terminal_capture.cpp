#include "platform/desktop/testing/raw_terminal_capture.h"

// Before any X11 header, whose macros break the Qt headers it brings.
#include "platform/testing/wait_until.h"

#include "platform/files/read_file.h"

namespace platform::desktop::testing {
namespace {

// Control characters as octal escapes: what a terminal makes of a key it does not paste with.
std::string visible(const std::string& text) {
  std::string shown;
  for (const char character : text) {
    const auto byte = static_cast<unsigned char>(character);
    if (byte < 0x20) {
      shown += {'\\', static_cast<char>('0' + byte / 64), static_cast<char>('0' + byte / 8 % 8),
                static_cast<char>('0' + byte % 8)};
    } else {
      shown += character;
    }
  }
  return shown;
}

}  // namespace

RawTerminalCapture::RawTerminalCapture() = default;

std::vector<std::string> RawTerminalCapture::shellCommand(const std::string& report) const {
  const std::string received = (folder_ / "received").string();
  const std::string ready = report.empty() ? "ready" : "ready " + report;
  return {"sh", "-c",
          "stty raw -echo && : > '" + received + "' && echo \"" + ready +
              "\" >&3 && exec cat >> '" + received + "'"};
}

std::string RawTerminalCapture::text() const {
  return files::readWholeFile((folder_ / "received").string()).value_or("");
}

::testing::AssertionResult RawTerminalCapture::waitForText(const std::string& expected) const {
  ::testing::AssertionResult received = platform::testing::waitUntil(
      [&] { return text() == expected; }, "the terminal to receive \"" + expected + "\"");
  if (!received) received << "; it received \"" << visible(text()) << "\"";
  return received;
}

}  // namespace platform::desktop::testing
