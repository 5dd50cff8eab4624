#pragma once

#include <QObject>

#include <memory>

class QQmlApplicationEngine;
class QSystemTrayIcon;
class QMenu;
class QWindow;

namespace sayl {

// The application value: declares the scenes (the main window and the menu-bar extra) and keeps
// them for the life of the process. The services and the dictation pipeline join it as they land.
class SaylMacOSApp : public QObject {
  Q_OBJECT

 public:
  SaylMacOSApp();
  ~SaylMacOSApp() override;

  // Opens the main window, or brings it forward when it is open already.
  void openMainWindow();

  QWindow* mainWindow() const;
  QSystemTrayIcon* menuBarExtra() const { return trayIcon_.get(); }

 private:
  void buildMenuBarExtra();

  std::unique_ptr<QQmlApplicationEngine> engine_;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> trayIcon_;
};

}  // namespace sayl
