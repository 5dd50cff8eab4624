#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app/shell/app_delegate.h"
#include "platform/async/detached_task.h"

class QQmlApplicationEngine;
class QQmlContext;
class QQuickWindow;
class QSystemTrayIcon;
class QWindow;

namespace sayl {

class AppDependencies;
class MainViewModel;
class MenuBarMenu;
class SingleInstance;
class StandardMainViewServices;
class UserActivity;
struct AppPlatform;

// The application value: builds the service graph, declares the scenes (the main window, the
// What's New window, the settings window, the menu-bar extra and the About panel) and, once the
// event loop runs, starts the start-up task. One per process, kept until it exits.
//
// Windows are Qt Quick hosts whose content views load from the resources when they are present:
// "ui/main/MainView.qml", "ui/main/ChangelogView.qml" and "ui/settings/SettingsView.qml". Each
// window reads the services it shows from its QML context by name.
class SaylMacOSApp : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
  Q_PROPERTY(bool checksForUpdates READ checksForUpdates CONSTANT)

 public:
  // Scene identifiers.
  static constexpr const char* mainWindowID = "main";
  static constexpr const char* whatsNewWindowID = "whatsnew";
  static constexpr const char* settingsWindowID = "settings";

  // Whether the desktop has a status area to show the menu-bar extra in.
  using StatusAreaCheck = std::function<bool()>;

  // Builds the graph and the scenes; the start-up task follows on the event loop's first turn,
  // unless the platform runs under a test harness.
  explicit SaylMacOSApp(AppPlatform platform, QObject* parent = nullptr);
  // As above, with the status-area check given rather than asked of the desktop.
  SaylMacOSApp(AppPlatform platform, StatusAreaCheck hasStatusArea, QObject* parent = nullptr);
  ~SaylMacOSApp() override;

  AppDependencies& deps() const { return *deps_; }
  const AppDelegate& appDelegate() const { return appDelegate_; }

  // Opens the window of the scene `id` ("main", "whatsnew" or "settings"), or brings it forward,
  // and activates the application. Unknown identifiers are logged and ignored.
  Q_INVOKABLE void openWindow(const QString& id);
  Q_INVOKABLE void openMainWindow() { openWindow(QString::fromUtf8(mainWindowID)); }
  Q_INVOKABLE void openSettings() { openWindow(QString::fromUtf8(settingsWindowID)); }
  Q_INVOKABLE void openWhatsNew() { openWindow(QString::fromUtf8(whatsNewWindowID)); }
  Q_INVOKABLE void showAboutPanel();
  Q_INVOKABLE void checkForUpdates();
  // Quitting ends the event loop; the application then ends in order (application_end.h).
  Q_INVOKABLE void quit() { QCoreApplication::quit(); }
  bool canCheckForUpdates() const;
  // Whether the application offers update checks at all (not where the package manager
  // brings the updates).
  bool checksForUpdates() const;

  // The running application was opened again: the main window shows, restored and raised, and
  // the reopen rule brings the other open windows forward.
  void handleReopen();
  // A second launch that `instance` hears of opens this application again.
  void answerLaunchesOf(SingleInstance& instance);

  // The window of a scene, none before it was first opened (the main window exists from the
  // start, hidden until the launch shows it).
  QWindow* window(const QString& id) const;
  QWindow* mainWindow() const { return window(QString::fromUtf8(mainWindowID)); }
  QSystemTrayIcon* menuBarExtra() const { return trayIcon_.get(); }
  MenuBarMenu& menuBarMenu() const { return *menu_; }
  // The About panel, none before it was first shown.
  QWindow* aboutPanel() const;
  // Whether anyone attends to the windows.
  const UserActivity& userActivity() const { return *userActivity_; }

  // An accessory application shows no window of its own at launch, unless the desktop has no
  // status area to reach it from.
  bool isAccessory() const { return accessory_; }
  // The start-up task, when it was started.
  const std::optional<platform::async::DetachedTask<void>>& startupTask() const {
    return startupTask_;
  }

 Q_SIGNALS:
  void canCheckForUpdatesChanged();

 private:
  struct Scene;
  static const Scene* scene(const QString& id);

  void launch();
  QWindow* createWindow(const Scene& scene);
  void placeOnScreen(QWindow& target, bool firstOpening);
  QQmlContext* makeContext(bool withUpdater);
  MainViewModel& mainViewModel();
  void buildMenuBarExtra();

  AppDelegate appDelegate_;
  StatusAreaCheck hasStatusArea_;
  std::unique_ptr<AppDependencies> deps_;
  bool showDockIcon_ = true;
  bool accessory_ = false;
  // Whether anyone attends to the windows, which their ambient motion follows; outlives them.
  std::unique_ptr<UserActivity> userActivity_;
  // The main window's view model and its services; made with the main window's context and
  // declared before the engine, so the windows that read them go first.
  std::unique_ptr<StandardMainViewServices> mainViewServices_;
  std::unique_ptr<MainViewModel> mainViewModel_;
  std::unique_ptr<QQmlApplicationEngine> engine_;
  // Declared after the engine, so the windows go first.
  std::map<QString, std::unique_ptr<QWindow>> windows_;
  std::unique_ptr<MenuBarMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> trayIcon_;
  std::unique_ptr<QQuickWindow> aboutPanel_;
  std::optional<platform::async::DetachedTask<void>> startupTask_;
};

}  // namespace sayl
