#pragma once

#include <gtest/gtest.h>

#include <memory>

class QGuiApplication;

namespace platform::desktop::testing {

class PrivateSessionBus;
class SwaySession;

// Gives every test of the process a private Wayland session (SwaySession: WAYLAND_DISPLAY,
// XWayland's DISPLAY, XDG_RUNTIME_DIR and XDG_SESSION_TYPE set as a Wayland desktop sets them)
// and a QGuiApplication on the Qt platform the application chooses there. With `withSessionBus`,
// also a private D-Bus session bus with accessibility switched on; with `withWidgets`, the
// application is a QApplication. Tests skip, saying why, where sway is not installed; where it is
// but the session does not come up (or XWayland will not take this process), every test fails at
// once with the reason. Register it through useWaylandTestEnvironment.
class WaylandTestEnvironment : public ::testing::Environment {
 public:
  WaylandTestEnvironment(bool withSessionBus, bool withWidgets);
  ~WaylandTestEnvironment() override;

  void SetUp() override;
  void TearDown() override;

  // The running session; none where sway is not installed (where it could not start, no test
  // runs).
  static SwaySession* session();

 private:
  bool withSessionBus_;
  bool withWidgets_;
  std::unique_ptr<SwaySession> sway_;
  std::unique_ptr<PrivateSessionBus> bus_;
  std::unique_ptr<QGuiApplication> application_;
};

// Registers the environment with GoogleTest once per test program (the first caller's options
// win):
//   const auto* const kEnvironment = platform::desktop::testing::useWaylandTestEnvironment();
::testing::Environment* useWaylandTestEnvironment(bool withSessionBus = false,
                                                  bool withWidgets = false);

}  // namespace platform::desktop::testing
