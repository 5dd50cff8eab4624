#include "platform/desktop/testing/wayland_test_environment.h"

#include <QGuiApplication>

#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "platform/desktop/qt/qt_platform_choice.h"
#include "platform/desktop/testing/private_session_bus.h"
#include "platform/desktop/testing/sway_session.h"
#include "platform/desktop/testing/test_application.h"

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
  try {
    sway_ = std::make_unique<SwaySession>();
  } catch (const std::exception& error) {
    FAIL() << "The Wayland session did not come up: " << error.what();
  }
  runningSession = sway_.get();
  setenv("XDG_RUNTIME_DIR", sway_->runtimeFolder().c_str(), 1);
  setenv("WAYLAND_DISPLAY", sway_->waylandDisplay().c_str(), 1);
  setenv("DISPLAY", sway_->xDisplay().c_str(), 1);
  setenv("XDG_SESSION_TYPE", "wayland", 1);
  if (withSessionBus_) bus_ = startAccessibleSessionBus();
  // The windows run where the application runs them in such a session.
  unsetenv("QT_QPA_PLATFORM");
  chooseQtPlatform();
  application_ = makeTestApplication(withWidgets_);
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
