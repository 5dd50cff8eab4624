#include "platform/desktop/testing/private_session_bus.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/desktop/testing/child_process.h"

namespace platform::desktop::testing {
namespace {

namespace fs = std::filesystem;

// The services the tests' desktop has activated for it: the accessibility bus (AT-SPI) and
// dconf, which GTK's programs (GNOME's terminal) write their settings through.
constexpr std::array<const char*, 2> kActivatedServices = {"org.a11y.Bus", "ca.desrt.dconf"};

// Where the system keeps session services, in the order dbus-daemon looks.
constexpr std::array<const char*, 2> kSystemServiceFolders = {"/usr/local/share/dbus-1/services",
                                                             "/usr/share/dbus-1/services"};

// The standard session bus, with the one service folder given.
std::string configuration(const fs::path& services) {
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>session</type>\n"
         "  <keep_umask/>\n"
         "  <listen>unix:tmpdir=/tmp</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <servicedir>" +
         services.string() +
         "</servicedir>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
}

void copyActivatedServices(const fs::path& services) {
  fs::create_directory(services);
  for (const char* service : kActivatedServices) {
    const std::string file = std::string(service) + ".service";
    for (const char* folder : kSystemServiceFolders) {
      std::error_code error;
      if (fs::copy_file(fs::path(folder) / file, services / file, error)) break;
    }
  }
}

}  // namespace

PrivateSessionBus::PrivateSessionBus() {
  const fs::path services = configuration_ / "services";
  copyActivatedServices(services);
  const fs::path config = configuration_ / "session.conf";
  std::ofstream(config) << configuration(services);
  process_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"dbus-daemon", "--config-file=" + config.string(), "--nofork",
                               "--nopidfile", "--print-address={fd}"},
      3);
  const std::optional<std::string> address = process_->readLine();
  if (!address || address->empty()) {
    throw std::runtime_error("dbus-daemon did not start: " + process_->output());
  }
  address_ = *address;
}

PrivateSessionBus::~PrivateSessionBus() = default;

}  // namespace platform::desktop::testing
