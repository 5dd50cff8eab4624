#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

class QGuiApplication;

namespace platform::desktop::testing {

class XvfbServer;
class PrivateSessionBus;

// Gives every test of the process a private runtime folder (XDG_RUNTIME_DIR, 0700), a private
// X server (DISPLAY set) and a QGuiApplication on it
// (the xcb platform, so the clipboard is the X server's). With `withSessionBus`, also a private
// D-Bus session bus, with accessibility switched on for the Qt applications started afterwards.
// With `withWidgets`, the application is a QApplication, for tests of the whole application
// (its dialogs, menus and status-area icon are widgets).
// Register it through useX11TestEnvironment (not with a main that makes its own application).
class X11TestEnvironment : public ::testing::Environment {
 public:
  explicit X11TestEnvironment(bool withSessionBus = false, bool withWidgets = false);
  ~X11TestEnvironment() override;

  void SetUp() override;
  void TearDown() override;

 private:
  bool withSessionBus_;
  bool withWidgets_;
  std::string runtimeFolder_;
  std::unique_ptr<PrivateSessionBus> bus_;
  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<QGuiApplication> application_;
};

// Registers the environment with GoogleTest once per test program, however many of its files
// ask (the first caller's `withSessionBus` wins, so a program asks the same everywhere):
//   const auto* const kEnvironment = platform::desktop::testing::useX11TestEnvironment();
::testing::Environment* useX11TestEnvironment(bool withSessionBus = false,
                                              bool withWidgets = false);

}  // namespace platform::desktop::testing
