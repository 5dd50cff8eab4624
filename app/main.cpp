#include <QApplication>

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>

#include "app/shell/app_dependencies.h"
#include "app/shell/sayl_macos_app.h"
#include "app/shell/single_instance.h"
#include "app/shell/termination_signals.h"
#include "app/version.h"
#include "platform/async/thread_event_queue.h"

int main(int argc, char** argv) {
  // Answered before any window-system connection, so it works without a display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("Sayl %s\n", sayl::kAppVersion);
      return 0;
    }
  }

  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Sayl"));
  QApplication::setApplicationVersion(QString::fromUtf8(sayl::kAppVersion));
  QApplication::setDesktopFileName(QStringLiteral("app.sayl.Sayl"));
  // The menu-bar extra keeps the application alive when its windows are closed.
  QApplication::setQuitOnLastWindowClosed(false);

  sayl::SingleInstance instance(sayl::SingleInstance::defaultFolder());
  if (!instance.acquire()) {
    if (instance.notifyRunningInstance()) return 0;
    std::fprintf(stderr, "Sayl is already running, but did not answer.\n");
    return 1;
  }

  std::optional<sayl::AppPlatform> platform;
  try {
    platform = sayl::AppPlatform::standard();
  } catch (const std::exception& error) {
    // Without a home folder or a private temporary folder there is nowhere to keep anything.
    std::fprintf(stderr, "Sayl cannot start: %s\n", error.what());
    return 1;
  }
  int status = 0;
  {
    // A session that ends asks the application to end: it quits as through its menu.
    const sayl::TerminationSignals terminationSignals;
    sayl::SaylMacOSApp app(std::move(*platform));
    // Opening the running application again brings its main window back.
    app.answerLaunchesOf(instance);
    status = application.exec();
  }
  // The services cancelled their tasks as they went; no event loop runs again to resume them, so
  // they end here, while the application object they may still reach exists.
  platform::async::ThreadEventQueue::current()->drain();
  return status;
}
