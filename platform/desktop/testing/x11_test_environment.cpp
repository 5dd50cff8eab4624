#include "platform/desktop/testing/x11_test_environment.h"

#include <QGuiApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/desktop/testing/private_session_bus.h"
#include "platform/desktop/testing/test_application.h"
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
  if (withSessionBus_) bus_ = startAccessibleSessionBus();
  server_ = std::make_unique<XvfbServer>();
  setenv("DISPLAY", server_->display().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // An X11 session, also where the tests run inside a Wayland one.
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("XDG_SESSION_TYPE");
  application_ = makeTestApplication(withWidgets_);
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
