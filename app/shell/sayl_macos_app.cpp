#include "app/shell/sayl_macos_app.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickWindow>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <array>
#include <utility>

#include "app/dictation/appearance_manager.h"
#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/permissions_manager.h"
#include "app/dictation/updater_manager.h"
#include "app/history/cloud_settings_sync.h"
#include "app/history/history_container.h"
#include "app/history/history_manager.h"
#include "app/recording/recording_controller.h"
#include "app/settings/settings_manager.h"
#include "app/shell/about_panel.h"
#include "app/shell/app_dependencies.h"
#include "app/shell/menu_bar_menu.h"
#include "app/shell/sayl_macos_app_startup.h"
#include "app/shell/single_instance.h"
#include "app/shell/status_area_icon.h"
#include "app/text/hotkey_monitor.h"
#include "app/text/text_cleanup_manager.h"
#include "app/ui/design/window_placement.h"
#include "app/ui/main/main_view_model.h"
#include "app/ui/main/standard_main_view_services.h"
#include "app/ui/motion/ambient_clock.h"
#include "app/ui/motion/user_activity.h"
#include "app/ui/ui_types.h"
#include "platform/log/logger.h"
#include "platform/store/user_defaults.h"

namespace sayl {

// One window scene: its identifier, its host and the content view the host shows when the
// resources hold it, and which services its content reads.
struct SaylMacOSApp::Scene {
  enum class Services { none, main, settings };

  const char* id;
  const char* host;
  const char* content;
  Services services;
};

const SaylMacOSApp::Scene* SaylMacOSApp::scene(const QString& id) {
  static const std::array<Scene, 3> table = {{
      {mainWindowID, "qrc:/ui/main/MainWindow.qml", ":/ui/main/MainView.qml",
       Scene::Services::main},
      {whatsNewWindowID, "qrc:/ui/main/WhatsNewWindow.qml", ":/ui/main/ChangelogView.qml",
       Scene::Services::none},
      {settingsWindowID, "qrc:/ui/main/SettingsWindow.qml", ":/ui/settings/SettingsView.qml",
       Scene::Services::settings},
  }};
  for (const Scene& entry : table) {
    if (id == QLatin1String(entry.id)) return &entry;
  }
  return nullptr;
}

SaylMacOSApp::SaylMacOSApp(AppPlatform platform, QObject* parent)
    : SaylMacOSApp(std::move(platform), &QSystemTrayIcon::isSystemTrayAvailable, parent) {}

SaylMacOSApp::SaylMacOSApp(AppPlatform platform, StatusAreaCheck hasStatusArea, QObject* parent)
    : QObject(parent),
      hasStatusArea_(std::move(hasStatusArea)),
      deps_(std::make_unique<AppDependencies>(std::move(platform))),
      showDockIcon_(deps_->settings().showDockIcon()),
      userActivity_(std::make_unique<UserActivity>()),
      engine_(std::make_unique<QQmlApplicationEngine>()) {
  // The windows' views read the shared design, motion and view types.
  registerUiTypes();
  if (QCoreApplication* application = QCoreApplication::instance()) {
    userActivity_->watch(*application);
  }
  AmbientClock::setSharedUserActivity(userActivity_.get());
  connect(&deps_->updaterManager(), &UpdaterManager::canCheckForUpdatesChanged, this,
          &SaylMacOSApp::canCheckForUpdatesChanged);
  // The main window exists from the start, like a window group's first window; the launch
  // decides whether it shows.
  if (const Scene* main = scene(QString::fromUtf8(mainWindowID))) createWindow(*main);
  buildMenuBarExtra();
  QTimer::singleShot(0, this, &SaylMacOSApp::launch);
}

SaylMacOSApp::~SaylMacOSApp() { AmbientClock::setSharedUserActivity(nullptr); }

void SaylMacOSApp::launch() {
  if (!deps_->platform().isRunningTests) {
    StartupSteps steps = StartupSteps::of(*deps_, showDockIcon_, [this] { accessory_ = true; });
    // Runs its synchronous steps at once, so the activation policy is settled below.
    startupTask_ = platform::async::DetachedTask<void>::start(
        [steps = std::move(steps)] { return runStartupTask(steps); });
  }
  // Without a status area the menu-bar extra cannot be seen, and the main window is the only way
  // into the application.
  const bool hasStatusArea = hasStatusArea_();
  if (!hasStatusArea) {
    AppDependencies::log().notice(
        "No system tray on this desktop; the menu-bar icon is not shown, so the main window opens");
  }
  if (!accessory_ || !hasStatusArea) openMainWindow();
}

QQmlContext* SaylMacOSApp::makeContext(bool withUpdater) {
  auto* context = new QQmlContext(engine_->rootContext(), engine_.get());
  const std::array<std::pair<const char*, QObject*>, 10> services = {{
      {"modelManager", &deps_->modelManager()},
      {"textCleanupManager", &deps_->textCleanupManager()},
      {"cloudSync", &deps_->cloudSync()},
      {"appearanceManager", &deps_->appearanceManager()},
      {"historyManager", &deps_->historyManager()},
      {"recordingController", &deps_->recordingController()},
      {"dictationCoordinator", &deps_->dictationCoordinator()},
      {"settings", &deps_->settings()},
      {"hotkeyMonitor", &deps_->hotkeyMonitor()},
      {"permissions", &deps_->permissions()},
  }};
  for (const auto& [name, service] : services) {
    context->setContextProperty(QString::fromUtf8(name), service);
  }
  if (withUpdater) {
    context->setContextProperty(QStringLiteral("updaterManager"), &deps_->updaterManager());
  }
  return context;
}

MainViewModel& SaylMacOSApp::mainViewModel() {
  if (mainViewModel_) return *mainViewModel_;
  const AppPlatform& platform = deps_->platform();
  mainViewServices_ = std::make_unique<StandardMainViewServices>(StandardMainViewServices::Services{
      .modelManager = deps_->modelManager(),
      .textCleanupManager = deps_->textCleanupManager(),
      .historyManager = deps_->historyManager(),
      .recordingController = deps_->recordingController(),
      .dictationCoordinator = deps_->dictationCoordinator(),
      .settings = deps_->settings(),
      .modelContext = deps_->modelContainer().mainContext(),
      .microphonePermission = *platform.microphonePermission,
      .defaults = platform.defaults,
      .keyValueStore = platform.keyValueStore,
  });
  // The onboarding opens at once until it was finished once.
  const bool showSetup = !(platform.defaults && platform.defaults->boolForKey("hasCompletedSetup"));
  mainViewModel_ = std::make_unique<MainViewModel>(*mainViewServices_, *platform.desktop.pasteboard,
                                                   *platform.continuousClock, showSetup,
                                                   [] { return QDateTime::currentDateTime(); });
  return *mainViewModel_;
}

QWindow* SaylMacOSApp::createWindow(const Scene& scene) {
  QQmlContext* context = scene.services == Scene::Services::none
                             ? new QQmlContext(engine_->rootContext(), engine_.get())
                             : makeContext(scene.services == Scene::Services::settings);
  context->setContextProperty(QStringLiteral("app"), this);
  if (scene.services == Scene::Services::main) {
    context->setContextProperty(QStringLiteral("mainViewModel"), &mainViewModel());
  }
  const QString content = QString::fromUtf8(scene.content);
  context->setContextProperty(
      QStringLiteral("contentSource"),
      QFile::exists(content) ? QUrl(QStringLiteral("qrc") + content) : QUrl());

  QQmlComponent component(engine_.get(), QUrl(QString::fromUtf8(scene.host)));
  QObject* created = component.create(context);
  auto* window = qobject_cast<QWindow*>(created);
  if (!window) {
    AppDependencies::log().fault("The %{public}s window could not be loaded: %{public}s",
                                 std::string(scene.id), component.errorString().toStdString());
    delete created;
    return nullptr;
  }
  // What was changed in the window is on disk once it closes, whatever ends the process later.
  connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
    if (!visible) deps_->saveSettingsNow();
  });
  windows_[QString::fromUtf8(scene.id)].reset(window);
  return window;
}

QWindow* SaylMacOSApp::window(const QString& id) const {
  const auto found = windows_.find(id);
  return found == windows_.end() ? nullptr : found->second.get();
}

void SaylMacOSApp::openWindow(const QString& id) {
  const Scene* wanted = scene(id);
  if (!wanted) {
    AppDependencies::log().error("No window with identifier %{public}s", id.toStdString());
    return;
  }
  QWindow* target = window(id);
  const bool firstOpening = target == nullptr;
  if (!target) target = createWindow(*wanted);
  if (!target) return;
  if (!target->isVisible()) placeOnScreen(*target, firstOpening);
  if (target->windowStates() & Qt::WindowMinimized) target->showNormal();
  target->show();
  target->raise();
  target->requestActivate();
}

// The window manager would place a window wherever its own rule says, on a small screen partly
// below its edge: a window about to show is placed wholly on the free area of the main window's
// screen, centred at its first opening.
void SaylMacOSApp::placeOnScreen(QWindow& target, bool firstOpening) {
  const QWindow* main = window(QString::fromUtf8(mainWindowID));
  QScreen* screen = main && main != &target && main->isVisible() ? main->screen() : target.screen();
  if (!screen) return;
  const QMargins known = target.frameMargins();
  const QMargins frame = known.isNull() ? kUnframedWindowAllowance : known;
  target.setGeometry(windowPlacement(screen->availableGeometry(), frame, target.geometry(),
                                     target.size(), target.minimumSize(), firstOpening));
}

void SaylMacOSApp::handleReopen() {
  // Opening the application again always shows its main window, restored and raised; the
  // windows still open come forward with it, an open settings window in front.
  openMainWindow();
  appDelegate_.handleReopen(QGuiApplication::allWindows());
}

void SaylMacOSApp::answerLaunchesOf(SingleInstance& instance) {
  connect(&instance, &SingleInstance::activationRequested, this, &SaylMacOSApp::handleReopen);
}

void SaylMacOSApp::showAboutPanel() {
  const bool firstOpening = aboutPanel_ == nullptr;
  if (!aboutPanel_) {
    aboutPanel_ = makeAboutPanel(*engine_, deps_->updaterManager().updatesNote());
  }
  if (!aboutPanel_) return;
  if (!aboutPanel_->isVisible()) placeOnScreen(*aboutPanel_, firstOpening);
  aboutPanel_->show();
  aboutPanel_->raise();
  aboutPanel_->requestActivate();
}

QWindow* SaylMacOSApp::aboutPanel() const { return aboutPanel_.get(); }

void SaylMacOSApp::checkForUpdates() {
  if (!canCheckForUpdates()) return;
  deps_->updaterManager().controller().checkForUpdates();
}

bool SaylMacOSApp::canCheckForUpdates() const {
  return deps_->updaterManager().canCheckForUpdates();
}

bool SaylMacOSApp::checksForUpdates() const { return deps_->updaterManager().checksByItself(); }

void SaylMacOSApp::buildMenuBarExtra() {
  DictationCoordinator& coordinator = deps_->dictationCoordinator();
  MenuBarMenu::Actions actions{
      .lastTranscript = [&coordinator] { return coordinator.lastTranscript(); },
      .openMainWindow = [this] { openMainWindow(); },
      .openSettings = [this] { openSettings(); },
      .openWhatsNew = [this] { openWhatsNew(); },
      .checkForUpdates = [this] { checkForUpdates(); },
      .quit = [this] { quit(); },
  };
  menu_ = std::make_unique<MenuBarMenu>(deps_->settings(), deps_->updaterManager(),
                                        *deps_->platform().desktop.pasteboard, std::move(actions));

  trayIcon_ = std::make_unique<QSystemTrayIcon>(statusAreaIcon());
  trayIcon_->setToolTip(QStringLiteral("Sayl"));
  trayIcon_->setContextMenu(menu_->menu());
  // A click on the icon shows the menu too, as the status areas that only report clicks need.
  connect(trayIcon_.get(), &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) menu_->menu()->popup(QCursor::pos());
          });
  trayIcon_->show();
}

}  // namespace sayl
