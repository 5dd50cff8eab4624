#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "app/shell/app_dependencies.h"
#include "app/shell/application_end.h"
#include "app/shell/broken_pipes.h"
#include "app/shell/command_line.h"
#include "app/shell/display_loss.h"
#include "app/shell/graphical_session.h"
#include "app/shell/sayl_macos_app.h"
#include "app/shell/single_instance.h"
#include "app/shell/software_rasterizer.h"
#include "app/shell/termination_signals.h"
#include "app/version.h"
#include "platform/async/thread_event_queue.h"
#include "platform/desktop/qt/qt_platform_choice.h"

int main(int argc, char** argv) {
  // Answered before any window-system connection, so these work without a display.
  const sayl::CommandLine commandLine =
      sayl::parseCommandLine(std::span<const char* const>(argv + 1, argc > 0 ? argc - 1 : 0));
  switch (commandLine.action) {
    case sayl::CommandLine::Action::printUsage:
      std::fputs(sayl::usageText().c_str(), stdout);
      return 0;
    case sayl::CommandLine::Action::printVersion:
      std::printf("Sayl %s\n", sayl::kAppVersion);
      return 0;
    case sayl::CommandLine::Action::refuse:
      std::fprintf(stderr, "sayl: %s\n\n%s", commandLine.refusal.c_str(),
                   sayl::usageText().c_str());
      return sayl::kUsageErrorStatus;
    case sayl::CommandLine::Action::run:
      break;
  }

  sayl::takeBrokenPipesAsErrors();
  const bool platformChosen = platform::desktop::chooseQtPlatform();
  sayl::drawSoftwareFramesOnTheRenderThread();
  const std::unique_ptr<QApplication> application =
      sayl::makeApplicationOnDisplay(argc, argv, platformChosen);
  QApplication::setApplicationName(QStringLiteral("Sayl"));
  QApplication::setApplicationVersion(QString::fromUtf8(sayl::kAppVersion));
  // The installed launcher entry is "sayl.desktop": a Wayland compositor matches the
  // application's id to it, as an X11 dock matches its StartupWMClass to the window's class.
  QApplication::setDesktopFileName(QStringLiteral("sayl"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/sayl.svg")));
  // The menu-bar extra keeps the application alive when its windows are closed.
  QApplication::setQuitOnLastWindowClosed(false);

  sayl::SingleInstance instance(sayl::SingleInstance::defaultFolders());
  if (const auto status = instance.claimLaunch()) return *status;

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
    // The display going away ends it too, in the same order, without the event loop.
    sayl::SaylMacOSApp* running = nullptr;
    const sayl::DisplayLoss displayLoss([&running] {
      if (running != nullptr)
        sayl::endApplicationInOrder(running->deps(), sayl::runQueuedCallsFor, true);
    });
    sayl::SaylMacOSApp app(std::move(*platform));
    running = &app;
    // Opening the running application again brings its main window back.
    app.answerLaunchesOf(instance);
    status = QApplication::exec();
    sayl::endApplicationInOrder(app.deps(), sayl::runEventLoopFor, false);
    // Every owner's waits have ended and its queue ran while it existed; what a worker thread
    // answers from now on is dropped, as the graph goes.
    platform::async::ThreadEventQueue::current()->close();
    running = nullptr;
  }
  return status;
}
