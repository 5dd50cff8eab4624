#include "platform/desktop/testing/test_application.h"

#include <QApplication>
#include <QGuiApplication>

#include <cstdlib>

#include "platform/desktop/testing/private_session_bus.h"

namespace platform::desktop::testing {

std::unique_ptr<QGuiApplication> makeTestApplication(bool withWidgets) {
  QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  static int argc = 1;
  static char name[] = "sayl-test";
  static char* argv[] = {name, nullptr};
  if (withWidgets) return std::make_unique<QApplication>(argc, argv);
  return std::make_unique<QGuiApplication>(argc, argv);
}

std::unique_ptr<PrivateSessionBus> startAccessibleSessionBus() {
  auto bus = std::make_unique<PrivateSessionBus>();
  setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), 1);
  setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
  return bus;
}

}  // namespace platform::desktop::testing
