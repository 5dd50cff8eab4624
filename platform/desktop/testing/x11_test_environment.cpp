#include "platform/desktop/testing/x11_test_environment.h"

#include <QApplication>
#include <QGuiApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/desktop/testing/private_session_bus.h"
#include "platform/desktop/testing/xvfb_server.h"

namespace platform::desktop::testing {

X11TestEnvironment::X11TestEnvironment(bool withSessionBus, bool withWidgets)
    : withSessionBus_(withSessionBus), withWidgets_(withWidgets) {}

X11TestEnvironment::~X11TestEnvironment() = default;

void X11TestEnvironment::SetUp() {
  // Services started for the test (the accessibility bus) keep their sockets in the runtime
  // folder; a private one keeps parallel tests apart.
  std::string runtime =
      (std::filesystem::temp_directory_path() / "sayl-test-runtime-XXXXXX").string();
  if (mkdtemp(runtime.data()) != nullptr) {
    runtimeFolder_ = runtime;
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  if (withSessionBus_) {
    bus_ = std::make_unique<PrivateSessionBus>();
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().c_str(), 1);
    // Qt applications otherwise expose themselves to assistive technology only when a screen
    // reader asked for it through the desktop's settings.
    setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
  }
  server_ = std::make_unique<XvfbServer>();
  setenv("DISPLAY", server_->display().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  unsetenv("WAYLAND_DISPLAY");
  // Qt fixes its shader cache's folder once per process, under the XDG_CACHE_HOME of the first
  // shader it caches; tests of the whole application point that into a folder of their own,
  // which the tests after them would make anew by writing there.
  QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
  static int argc = 1;
  static char name[] = "sayl-test";
  static char* argv[] = {name, nullptr};
  if (withWidgets_) {
    application_ = std::make_unique<QApplication>(argc, argv);
  } else {
    application_ = std::make_unique<QGuiApplication>(argc, argv);
  }
}

void X11TestEnvironment::TearDown() {
  application_.reset();
  server_.reset();
  bus_.reset();
  if (!runtimeFolder_.empty()) {
    std::error_code error;
    std::filesystem::remove_all(runtimeFolder_, error);
  }
}

::testing::Environment* useX11TestEnvironment(bool withSessionBus, bool withWidgets) {
  static ::testing::Environment* const environment =
      ::testing::AddGlobalTestEnvironment(new X11TestEnvironment(withSessionBus, withWidgets));
  return environment;
}

}  // namespace platform::desktop::testing
