#pragma once

#include <memory>

class QGuiApplication;

namespace platform::desktop::testing {

class PrivateSessionBus;

// The Qt application a test program's desktop session runs: a QApplication for tests of the
// whole application (its dialogs, menus and status-area icon are widgets), else a
// QGuiApplication. Its shader caches stay off, Qt's and Mesa's: each fixes its folder once per
// process, under the XDG_CACHE_HOME of the first shader, which tests point into folders of their
// own; the later tests' shaders would be written into a folder gone with the first test.
std::unique_ptr<QGuiApplication> makeTestApplication(bool withWidgets);

// A private session bus (DBUS_SESSION_BUS_ADDRESS set), with accessibility on for the Qt
// applications started afterwards, which otherwise expose themselves to assistive technology
// only when a screen reader asked for it through the desktop's settings.
std::unique_ptr<PrivateSessionBus> startAccessibleSessionBus();

}  // namespace platform::desktop::testing
