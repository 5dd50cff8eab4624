#include "platform/desktop/testing/wayland_test_environment.h"

#include <QApplication>
#include <QGuiApplication>

#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "platform/desktop/qt/qt_platform_choice.h"
#include "platform/desktop/testing/private_session_bus.h"
#include "platform/desktop/testing/sway_session.h"

namespace platform::desktop::testing {
namespace {

SwaySession* runningSession = nullptr;

}  // namespace

WaylandTestEnvironment::WaylandTestEnvironment(bool withSessionBus, bool withWidgets)
    : withSessionBus_(withSessionBus), withWidgets_(withWidgets) {}

WaylandTestEnvironment::~WaylandTestEnvironment() = default;

SwaySession* WaylandTestEnvironment::session() { return runningSession; }

void WaylandTestEnvironment::SetUp() {
  if (!SwaySession::available()) {
    std::cerr << "sway, Xwayland or xhost is not installed: the Wayland tests skip\n";
    return;
  }
  sway_ = std::make_unique<SwaySession>();
  runningSession = sway_.get();
  setenv("XDG_RUNTIME_DIR", sway_->runtimeFolder().c_str(), 1);
  setenv("WAYLAND_DISPLAY", sway_->waylandDisplay().c_str(), 1);
  setenv("DISPLAY", sway_->xDisplay().c_str(), 1);
  setenv("XDG_SESSION_TYPE", "wayland", 1);
  if (withSessionBus_) {
    bus_ = std::make_unique<PrivateSessionBus>();
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().c_str(), 1);
    setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
  }
  // The windows run where the application runs them in such a session.
  unsetenv("QT_QPA_PLATFORM");
  chooseQtPlatform();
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

void WaylandTestEnvironment::TearDown() {
  application_.reset();
  bus_.reset();
  runningSession = nullptr;
  sway_.reset();
}

::testing::Environment* useWaylandTestEnvironment(bool withSessionBus, bool withWidgets) {
  static ::testing::Environment* const environment =
      ::testing::AddGlobalTestEnvironment(new WaylandTestEnvironment(withSessionBus, withWidgets));
  return environment;
}

}  // namespace platform::desktop::testing
