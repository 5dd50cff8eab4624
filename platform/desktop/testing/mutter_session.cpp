#include "platform/desktop/testing/mutter_session.h"

// Before any X11 header, whose macros break the Qt headers it brings.
#include "platform/testing/wait_until.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/desktop/testing/child_process.h"
#include "platform/files/read_file.h"

namespace platform::desktop::testing {
namespace fs = std::filesystem;

bool MutterSession::available() {
  return onSearchPath("mutter") && onSearchPath("Xwayland") && onSearchPath("setpriv");
}

MutterSession::MutterSession() {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (bus == nullptr) throw std::runtime_error("mutter needs a session bus");
  // Mutter runs its command once XWayland takes clients, with their variables set; the command
  // says them in a file and then waits, going when mutter goes.
  const fs::path ready = folder_.path() / "ready";
  const std::string report = "echo \"$WAYLAND_DISPLAY $DISPLAY $XAUTHORITY\" > '" +
                             (folder_.path() / "ready.part").string() + "' && mv '" +
                             (folder_.path() / "ready.part").string() + "' '" + ready.string() +
                             "' && exec sleep infinity";
  process_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"env", "-i", "HOME=" + folder_.home().string(),
                               "XDG_RUNTIME_DIR=" + folder_.runtime().string(),
                               "PATH=/usr/bin:/bin", "GSETTINGS_BACKEND=memory",
                               std::string("DBUS_SESSION_BUS_ADDRESS=") + bus, "mutter",
                               "--wayland", "--headless", "--virtual-monitor", "1280x800", "--",
                               "setpriv", "--pdeathsig=TERM", "--", "sh", "-c", report},
      3);
  const bool started = platform::testing::waitUntil(
      [&] { return fs::exists(ready) || process_->hasExited(); }, "mutter to take clients");
  std::istringstream line(files::readWholeFile(ready.string()).value_or(""));
  line >> waylandDisplay_ >> xDisplay_ >> xAuthority_;
  if (!started || xAuthority_.empty()) {
    throw std::runtime_error(process_->hasExited() ? "mutter stopped before it took clients"
                                                   : "mutter did not start XWayland");
  }
}

MutterSession::~MutterSession() = default;

}  // namespace platform::desktop::testing
