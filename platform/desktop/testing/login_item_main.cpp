// The application's own login item, registered as the application registers it, by a program a
// test can replace while it runs: it reports "ready" on the descriptor named by its first
// argument, waits for SIGUSR1, registers the item and reports "registered" (or "failed" with the
// reason).
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <exception>
#include <string>
#include <string_view>

#include "platform/desktop/xdg/xdg_autostart_login_item.h"

namespace {

void report(int fd, const std::string& line) {
  const std::string text = line + "\n";
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ::_exit(3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string_view named(argv[1]);
  int reportFd = -1;
  if (std::from_chars(named.data(), named.data() + named.size(), reportFd).ec != std::errc{}) {
    return 2;
  }
  sigset_t go;
  sigemptyset(&go);
  sigaddset(&go, SIGUSR1);
  // Blocked before the report, so a signal sent on it waits for sigwait.
  sigprocmask(SIG_BLOCK, &go, nullptr);
  report(reportFd, "ready");
  int signal = 0;
  sigwait(&go, &signal);
  try {
    platform::desktop::XdgAutostartLoginItem::forThisApplication().registerItem();
  } catch (const std::exception& error) {
    report(reportFd, std::string("failed ") + error.what());
    return 1;
  }
  report(reportFd, "registered");
  return 0;
}
