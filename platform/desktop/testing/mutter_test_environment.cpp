#include "platform/desktop/testing/mutter_test_environment.h"

#include <QGuiApplication>

#include <cstdlib>
#include <stdexcept>

#include "platform/desktop/qt/qt_platform_choice.h"
#include "platform/desktop/testing/mutter_session.h"
#include "platform/desktop/testing/private_session_bus.h"
#include "platform/desktop/testing/test_application.h"

namespace platform::desktop::testing {
namespace {

MutterSession* runningMutter = nullptr;
std::string mutterFailure;

}  // namespace

MutterTestEnvironment::MutterTestEnvironment(bool withWidgets) : withWidgets_(withWidgets) {}

MutterTestEnvironment::~MutterTestEnvironment() = default;

MutterSession* MutterTestEnvironment::session() { return runningMutter; }

const std::string& MutterTestEnvironment::failure() { return mutterFailure; }

void MutterTestEnvironment::SetUp() {
  if (!MutterSession::available()) {
    mutterFailure = "mutter, Xwayland or setpriv is not installed";
    return;
  }
  // The compositor and the application share the session's bus, as in a GNOME session.
  bus_ = startAccessibleSessionBus();
  try {
    mutter_ = std::make_unique<MutterSession>();
  } catch (const std::runtime_error& error) {
    mutterFailure = error.what();
    return;
  }
  runningMutter = mutter_.get();
  setenv("XDG_RUNTIME_DIR", mutter_->runtimeFolder().c_str(), 1);
  setenv("WAYLAND_DISPLAY", mutter_->waylandDisplay().c_str(), 1);
  setenv("DISPLAY", mutter_->xDisplay().c_str(), 1);
  setenv("XAUTHORITY", mutter_->xAuthority().c_str(), 1);
  setenv("XDG_SESSION_TYPE", "wayland", 1);
  setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
  unsetenv("QT_QPA_PLATFORM");
  chooseQtPlatform();
  application_ = makeTestApplication(withWidgets_);
}

void MutterTestEnvironment::TearDown() {
  application_.reset();
  runningMutter = nullptr;
  mutter_.reset();
  bus_.reset();
}

::testing::Environment* useMutterTestEnvironment(bool withWidgets) {
  static ::testing::Environment* const environment =
      ::testing::AddGlobalTestEnvironment(new MutterTestEnvironment(withWidgets));
  return environment;
}

}  // namespace platform::desktop::testing
