#pragma once

#include <QGuiApplication>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/ui/ui_types.h"
#include "platform/desktop/testing/window_manager.h"
#include "platform/desktop/testing/xvfb_server.h"

namespace sayl::bench {

// One X server, window manager and application for a whole benchmark run, with motion on (the
// point is what moving pictures cost). The benchmark owns it, so the application goes before the
// program's exit, while Qt's own statics still stand: kept in a function-local static it was
// destroyed after them, and the program crashed on its way out.
struct UiBenchDesktop {
  enum class Drawing {
    // As the machine's driver draws.
    asTheDriverDoes,
    // As a machine without a graphics driver draws: Mesa's software OpenGL.
    softwareOpenGl,
  };

  UiBenchDesktop(std::string programName, Drawing drawing) : name(std::move(programName)) {
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    if (drawing == Drawing::softwareOpenGl) {
      setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
      setenv("QSG_RHI_BACKEND", "opengl", 1);
    }
    unsetenv("SAYL_FORCE_REDUCE_MOTION");
    windowManager = std::make_unique<platform::desktop::testing::WindowManager>();
    argv[0] = name.data();
    application = std::make_unique<QGuiApplication>(argc, argv);
    registerUiTypes();
  }

  platform::desktop::testing::XvfbServer server;
  std::unique_ptr<platform::desktop::testing::WindowManager> windowManager;
  std::string name;
  int argc = 1;
  char* argv[2] = {nullptr, nullptr};
  std::unique_ptr<QGuiApplication> application;
};

}  // namespace sayl::bench
