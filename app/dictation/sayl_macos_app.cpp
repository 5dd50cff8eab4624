#include "app/dictation/sayl_macos_app.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QQmlApplicationEngine>
#include <QSystemTrayIcon>
#include <QWindow>

#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

const platform::log::Logger& appLog() {
  static const platform::log::Logger logger(std::string(platform::log::kAppSubsystem), "App");
  return logger;
}

}  // namespace

SaylMacOSApp::SaylMacOSApp() : engine_(std::make_unique<QQmlApplicationEngine>()) {
  engine_->load(QUrl(QStringLiteral("qrc:/ui/main/MainWindow.qml")));
  if (engine_->rootObjects().isEmpty()) {
    appLog().fault("The main window could not be loaded");
  }
  buildMenuBarExtra();
}

SaylMacOSApp::~SaylMacOSApp() = default;

QWindow* SaylMacOSApp::mainWindow() const {
  const auto roots = engine_->rootObjects();
  return roots.isEmpty() ? nullptr : qobject_cast<QWindow*>(roots.first());
}

void SaylMacOSApp::openMainWindow() {
  QWindow* window = mainWindow();
  if (!window) return;
  if (window->windowStates() & Qt::WindowMinimized) window->showNormal();
  window->show();
  window->raise();
  window->requestActivate();
}

void SaylMacOSApp::buildMenuBarExtra() {
  menu_ = std::make_unique<QMenu>();
  menu_->addAction(QObject::tr("Open Sayl"), this, &SaylMacOSApp::openMainWindow);
  menu_->addSeparator();
  // Quitting ends the process directly: there is nothing to tear down first.
  menu_->addAction(QObject::tr("Quit Sayl"), qApp, &QCoreApplication::quit);

  trayIcon_ = std::make_unique<QSystemTrayIcon>(QIcon(QStringLiteral(":/icons/sayl.waveform.png")));
  trayIcon_->setToolTip(QStringLiteral("Sayl"));
  trayIcon_->setContextMenu(menu_.get());
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    // Desktops without a status area still get the main window; the menu is then unreachable,
    // so say why in the log rather than failing.
    appLog().notice("No system tray on this desktop; the menu-bar icon is not shown");
  }
  trayIcon_->show();
}

}  // namespace sayl
