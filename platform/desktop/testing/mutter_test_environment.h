#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

class QGuiApplication;

namespace platform::desktop::testing {

class MutterSession;
class PrivateSessionBus;

// Gives every test of the process a private GNOME session (MutterSession on a private session
// bus, with WAYLAND_DISPLAY, XWayland's DISPLAY and XAUTHORITY, XDG_RUNTIME_DIR,
// XDG_SESSION_TYPE and XDG_CURRENT_DESKTOP set as GNOME sets them) and a QGuiApplication on the
// Qt platform the application chooses there (a QApplication `withWidgets`). Tests skip, saying
// why, where mutter is not installed; where it is but cannot start, session() is none and
// failure() says why. Register it through useMutterTestEnvironment.
class MutterTestEnvironment : public ::testing::Environment {
 public:
  explicit MutterTestEnvironment(bool withWidgets);
  ~MutterTestEnvironment() override;

  void SetUp() override;
  void TearDown() override;

  // The running session; none where mutter is missing or could not start.
  static MutterSession* session();
  // Why there is no session.
  static const std::string& failure();

 private:
  bool withWidgets_;
  std::unique_ptr<PrivateSessionBus> bus_;
  std::unique_ptr<MutterSession> mutter_;
  std::unique_ptr<QGuiApplication> application_;
};

// Registers the environment with GoogleTest once per test program:
//   const auto* const kEnvironment = platform::desktop::testing::useMutterTestEnvironment();
::testing::Environment* useMutterTestEnvironment(bool withWidgets = false);

}  // namespace platform::desktop::testing
