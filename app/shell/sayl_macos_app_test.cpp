#include "app/shell/sayl_macos_app.h"

#include <QAction>
#include <QColor>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>

#include "app/dictation/dictation_coordinator.h"
#include "app/settings/settings_manager.h"
#include "app/shell/app_dependencies.h"
#include "app/shell/menu_bar_menu.h"
#include "app/shell/testing/app_dependencies_platform.h"
#include "app/shell/testing/quits_on.h"
#include "app/ui/design/window_placement.h"
#include "platform/async/testing/virtual_time.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/wait_until.h"

namespace sayl {
namespace {

class SaylMacOSAppTest : public ::testing::Test {
 protected:
  void TearDown() override {
    app.reset();
    platform::async::testing::settle();
    // The windows hand parts of themselves to deleteLater, which no event loop runs after the test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Builds the application and lets the event loop take its first turn (the launch).
  SaylMacOSApp& launch(bool isRunningTests = true, bool hasStatusArea = true) {
    app = std::make_unique<SaylMacOSApp>(doubles.make(isRunningTests),
                                         [hasStatusArea] { return hasStatusArea; });
    platform::async::testing::settle();
    return *app;
  }

  QStringList menuTitles() {
    QMenu* menu = app->menuBarExtra()->contextMenu();
    emit menu->aboutToShow();
    QStringList titles;
    for (QAction* action : menu->actions()) {
      titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return titles;
  }

  QAction* menuItem(const QString& title) {
    QMenu* menu = app->menuBarExtra()->contextMenu();
    emit menu->aboutToShow();
    for (QAction* action : menu->actions()) {
      if (action->text() == title) return action;
    }
    return nullptr;
  }

  // Gives the main window the keyboard focus, as a user about to press its keys does; whether it
  // took it.
  bool focusMainWindow() {
    QWindow* window = app->mainWindow();
    window->requestActivate();
    return platform::testing::waitUntil([window] { return window->isActive(); },
                                        "the main window to take the focus");
  }

  // An item of the application menu in the main window.
  QObject* appMenuItem(const char* objectName) {
    return app->mainWindow()->findChild<QObject*>(QString::fromUtf8(objectName));
  }

  testing::AppTestPlatform doubles;
  std::unique_ptr<SaylMacOSApp> app;
};

TEST_F(SaylMacOSAppTest, LaunchShowsTheMainWindowAtItsDefaultSize) {
  launch();
  QWindow* window = app->mainWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->size(), QSize(520, 680));
  EXPECT_EQ(window->objectName(), "main");
  EXPECT_FALSE(app->isAccessory());
}

TEST_F(SaylMacOSAppTest, UnderATestHarnessNoStartupTaskRuns) {
  launch(true);

  EXPECT_FALSE(app->startupTask().has_value());
  EXPECT_EQ(doubles.keySource->startCount(), 0);
  EXPECT_EQ(doubles.recorder->primes, 0);
  EXPECT_EQ(doubles.indicatorWindowsMade, 0);
  EXPECT_EQ(doubles.appearance->applications, 0);
}

struct DockCase {
  const char* name;
  bool showDockIcon;
  bool hasStatusArea;
  bool mainWindowShown;

  friend void PrintTo(const DockCase& c, std::ostream* os) { *os << c.name; }
};

class SaylMacOSAppStartupTest : public SaylMacOSAppTest,
                                public ::testing::WithParamInterface<DockCase> {};

TEST_P(SaylMacOSAppStartupTest, TheStartupTaskBringsThePipelineToLife) {
  doubles.defaults.set("showDockIcon", GetParam().showDockIcon);

  launch(false, GetParam().hasStatusArea);

  ASSERT_TRUE(app->startupTask().has_value());
  EXPECT_EQ(app->isAccessory(), !GetParam().showDockIcon);
  EXPECT_EQ(app->mainWindow()->isVisible(), GetParam().mainWindowShown);
  EXPECT_EQ(doubles.appearance->applications, 1);
  EXPECT_EQ(doubles.keySource->startCount(), 1);
  EXPECT_EQ(doubles.indicatorWindowsMade, 1);
  EXPECT_EQ(doubles.recorder->primes, 1);
}

INSTANTIATE_TEST_SUITE_P(
    DockIcon, SaylMacOSAppStartupTest,
    ::testing::Values(DockCase{"Shown", true, true, true}, DockCase{"Hidden", false, true, false},
                      // Nothing else would lead to the application.
                      DockCase{"HiddenWithoutAStatusArea", false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaylMacOSAppTest, TheMenuBarMenuListsItsItemsInOrder) {
  launch();

  EXPECT_EQ(menuTitles(),
            (QStringList{"Hotkey: " + QString::fromStdString(
                                          app->deps().settings().hotkey().displayString()),
                         "Enable Dictation Hotkey", "-", "Open Sayl", "Settings…", "What's New",
                         "Check for Updates…", "-", "Quit Sayl"}));
  EXPECT_FALSE(app->menuBarExtra()->icon().isNull());
}

TEST_F(SaylMacOSAppTest, AClickOnTheIconShowsTheMenu) {
  launch();

  emit app->menuBarExtra()->activated(QSystemTrayIcon::Trigger);

  EXPECT_TRUE(app->menuBarExtra()->contextMenu()->isVisible());
  app->menuBarExtra()->contextMenu()->hide();
}

TEST_F(SaylMacOSAppTest, CopyLastTranscriptAppearsAfterTheFirstDictation) {
  launch();
  EXPECT_EQ(menuItem("Copy Last Transcript"), nullptr);

  app->deps().dictationCoordinator().setLastTranscript("hello there");
  QAction* copy = menuItem("Copy Last Transcript");
  ASSERT_NE(copy, nullptr);
  copy->trigger();

  EXPECT_EQ(doubles.pasteboard->string(), "hello there");
}

TEST_F(SaylMacOSAppTest, TheHotkeyToggleWritesTheSetting) {
  launch();
  QAction* toggle = menuItem("Enable Dictation Hotkey");
  ASSERT_NE(toggle, nullptr);
  ASSERT_TRUE(toggle->isChecked());

  toggle->trigger();

  EXPECT_FALSE(app->deps().settings().hotkeyEnabled());
  EXPECT_FALSE(doubles.defaults.boolForKey("hotkeyEnabled"));
}

TEST_F(SaylMacOSAppTest, CheckForUpdatesFollowsTheUpdaterInBothMenus) {
  launch();
  QObject* appMenuCheck = appMenuItem("checkForUpdatesItem");
  ASSERT_NE(appMenuCheck, nullptr);
  EXPECT_FALSE(menuItem("Check for Updates…")->isEnabled());
  EXPECT_FALSE(appMenuCheck->property("enabled").toBool());

  doubles.updater->setCanCheck(true);

  EXPECT_TRUE(menuItem("Check for Updates…")->isEnabled());
  EXPECT_TRUE(appMenuCheck->property("enabled").toBool());
  menuItem("Check for Updates…")->trigger();
  EXPECT_EQ(doubles.updater->checks, 1);
}

struct WindowCase {
  const char* name;
  const char* menuItem;
  const char* id;
  const char* objectName;
  const char* title;

  friend void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }
};

class SaylMacOSAppWindowTest : public SaylMacOSAppTest,
                               public ::testing::WithParamInterface<WindowCase> {};

TEST_P(SaylMacOSAppWindowTest, TheMenuOpensTheWindow) {
  launch();
  app->mainWindow()->hide();

  menuItem(QString::fromUtf8(GetParam().menuItem))->trigger();

  QWindow* window = app->window(QString::fromUtf8(GetParam().id));
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->objectName(), GetParam().objectName);
  EXPECT_EQ(window->title(), GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(Windows, SaylMacOSAppWindowTest,
                         ::testing::Values(WindowCase{"Main", "Open Sayl", "main", "main", "Sayl"},
                                           WindowCase{"WhatsNew", "What's New", "whatsnew",
                                                      "whatsnew", "What's New in Sayl"},
                                           WindowCase{"Settings", "Settings…", "settings",
                                                      "Settings", "Sayl Settings"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaylMacOSAppTest, OnlyTheSettingsWindowSeesTheUpdater) {
  launch();
  app->openSettings();
  QQmlContext* main = qmlContext(app->mainWindow());
  QQmlContext* settings = qmlContext(app->window("settings"));
  ASSERT_NE(main, nullptr);
  ASSERT_NE(settings, nullptr);

  for (const char* service : {"modelManager", "textCleanupManager", "cloudSync",
                              "appearanceManager", "historyManager", "recordingController",
                              "dictationCoordinator", "settings", "hotkeyMonitor", "permissions"}) {
    EXPECT_NE(main->contextProperty(service).value<QObject*>(), nullptr) << service;
    EXPECT_NE(settings->contextProperty(service).value<QObject*>(), nullptr) << service;
  }
  EXPECT_EQ(main->contextProperty("updaterManager").value<QObject*>(), nullptr);
  EXPECT_NE(settings->contextProperty("updaterManager").value<QObject*>(), nullptr);
}

TEST_F(SaylMacOSAppTest, TheApplicationMenuOpensAboutAndWhatsNew) {
  launch();

  QMetaObject::invokeMethod(appMenuItem("aboutItem"), "triggered");
  QMetaObject::invokeMethod(appMenuItem("whatsNewItem"), "triggered");

  ASSERT_NE(app->aboutPanel(), nullptr);
  EXPECT_TRUE(app->aboutPanel()->isVisible());
  ASSERT_NE(app->window("whatsnew"), nullptr);
  EXPECT_TRUE(app->window("whatsnew")->isVisible());
}

using testing::quitsOn;

// Without a status area, the application menu is the way to the settings and out.
TEST_F(SaylMacOSAppTest, TheApplicationMenuOpensTheSettingsAndQuits) {
  launch();
  QMetaObject::invokeMethod(appMenuItem("settingsItem"), "triggered");
  ASSERT_NE(app->window("settings"), nullptr);
  EXPECT_TRUE(app->window("settings")->isVisible());

  EXPECT_TRUE(quitsOn([this] { QMetaObject::invokeMethod(appMenuItem("quitItem"), "triggered"); }));
}

TEST_F(SaylMacOSAppTest, CtrlQInTheMainWindowQuits) {
  launch();
  ASSERT_TRUE(focusMainWindow());
  QWindow* window = app->mainWindow();
  EXPECT_TRUE(quitsOn([window] { QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier); }));
}

struct QuitCase {
  const char* name;
  // Opens the window and hands it back.
  QWindow* (*open)(SaylMacOSApp& app);

  friend void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }
};

class SaylMacOSAppQuitTest : public SaylMacOSAppTest,
                             public ::testing::WithParamInterface<QuitCase> {};

// The application menu's Quit is the application's, not the main window's: its key quits from
// every window.
TEST_P(SaylMacOSAppQuitTest, CtrlQInTheWindowQuits) {
  launch();
  QWindow* window = GetParam().open(*app);
  ASSERT_NE(window, nullptr);
  window->requestActivate();
  ASSERT_TRUE(platform::testing::waitUntil([window] { return window->isActive(); },
                                           "the window to take the focus"));
  EXPECT_TRUE(quitsOn([window] { QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier); }));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, SaylMacOSAppQuitTest,
    ::testing::Values(QuitCase{"Settings",
                               [](SaylMacOSApp& app) {
                                 app.openSettings();
                                 return app.window("settings");
                               }},
                      QuitCase{"WhatsNew",
                               [](SaylMacOSApp& app) {
                                 app.openWhatsNew();
                                 return app.window("whatsnew");
                               }},
                      QuitCase{"About",
                               [](SaylMacOSApp& app) {
                                 app.showAboutPanel();
                                 return app.aboutPanel();
                               }},
                      // Never finished, the onboarding opens over the main window.
                      QuitCase{"Onboarding",
                               [](SaylMacOSApp&) -> QWindow* {
                                 QWindow* sheet = nullptr;
                                 const bool shown = platform::testing::waitUntil(
                                     [&sheet] {
                                       for (QWindow* window : QGuiApplication::topLevelWindows()) {
                                         if (window->objectName() == "setupSheet" &&
                                             window->isVisible()) {
                                           sheet = window;
                                         }
                                       }
                                       return sheet != nullptr;
                                     },
                                     "the onboarding to open");
                                 return shown ? sheet : nullptr;
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

// The application menu shows a key beside Settings and Quit; each is the key the main window
// answers with the item's own action.
TEST_F(SaylMacOSAppTest, TheApplicationMenuShowsTheKeysTheMainWindowAnswers) {
  launch();
  ASSERT_TRUE(focusMainWindow());
  QWindow* window = app->mainWindow();
  struct Item {
    const char* objectName;
    std::function<bool(QKeySequence)> answers;
  };
  // Quitting first: the settings window, once open, takes the focus from the main window.
  const Item items[] = {
      {"quitItem",
       [window](QKeySequence key) {
         return quitsOn([window, key] { QTest::keySequence(window, key); });
       }},
      {"settingsItem",
       [this, window](QKeySequence key) {
         QTest::keySequence(window, key);
         return app->window("settings") && app->window("settings")->isVisible();
       }},
  };
  for (const Item& item : items) {
    QObject* shown = appMenuItem(item.objectName);
    ASSERT_NE(shown, nullptr) << item.objectName;
    const QKeySequence key(shown->property("shortcut").toString(), QKeySequence::PortableText);
    ASSERT_FALSE(key.isEmpty()) << item.objectName;
    EXPECT_TRUE(item.answers(key)) << item.objectName;
  }
}

// The window's own menu bar sits outside the view, yet takes the view's colours.
TEST_F(SaylMacOSAppTest, TheApplicationMenuTakesTheViewsColours) {
  launch();
  QObject* loader = appMenuItem("content");
  ASSERT_NE(loader, nullptr);
  const auto* view = loader->property("item").value<QObject*>();
  ASSERT_NE(view, nullptr);
  QObject* bar = appMenuItem("menuBar");
  ASSERT_NE(bar, nullptr);
  const auto* viewPalette = view->property("palette").value<QObject*>();
  const auto* barPalette = bar->property("palette").value<QObject*>();
  ASSERT_NE(viewPalette, nullptr);
  ASSERT_NE(barPalette, nullptr);
  for (const char* role : {"window", "windowText", "button", "buttonText", "highlight", "base"}) {
    EXPECT_EQ(barPalette->property(role).value<QColor>(),
              viewPalette->property(role).value<QColor>())
        << role;
  }
}

// While it lives, controls light up under the pointer as on a desktop; the offscreen platform
// has them stay dark.
class DesktopHoverEffects {
 public:
  DesktopHoverEffects() : before_(QGuiApplication::styleHints()->useHoverEffects()) {
    QGuiApplication::styleHints()->setUseHoverEffects(true);
  }
  ~DesktopHoverEffects() { QGuiApplication::styleHints()->setUseHoverEffects(before_); }
  DesktopHoverEffects(const DesktopHoverEffects&) = delete;
  DesktopHoverEffects& operator=(const DesktopHoverEffects&) = delete;

 private:
  bool before_;
};

// The item under `item` that shows `text` and can be lit: a menu title.
QQuickItem* titleShowing(QQuickItem* item, const QString& text) {
  for (QQuickItem* child : item->childItems()) {
    if (child->property("text").toString() == text && child->property("highlighted").isValid()) {
      return child;
    }
    if (QQuickItem* found = titleShowing(child, text)) return found;
  }
  return nullptr;
}

// Escape closes the application menu and leaves its title as it found it: the next click on the
// title opens the menu again, and the title is lit no longer once the pointer has left it.
TEST_F(SaylMacOSAppTest, AfterEscapeTheNextClickOnTheApplicationMenuOpensIt) {
  using platform::testing::waitUntil;
  const DesktopHoverEffects hoverEffects;
  launch();
  auto* window = qobject_cast<QQuickWindow*>(app->mainWindow());
  ASSERT_NE(window, nullptr);
  window->requestActivate();
  ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == window; },
                        "the main window to take the focus"));
  auto* bar = qobject_cast<QQuickItem*>(appMenuItem("menuBar"));
  ASSERT_NE(bar, nullptr);
  QQuickItem* title = titleShowing(bar, QStringLiteral("Sayl"));
  ASSERT_NE(title, nullptr);
  auto* menu = appMenuItem("aboutItem")->property("menu").value<QObject*>();
  ASSERT_NE(menu, nullptr);
  const QPoint onTitle =
      title->mapToScene(QPointF(title->width() / 2, title->height() / 2)).toPoint();
  const auto opened = [menu] { return menu->property("opened").toBool(); };
  const auto closed = [menu] { return !menu->property("visible").toBool(); };

  QTest::mouseMove(window, onTitle);
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, onTitle);
  ASSERT_TRUE(waitUntil(opened, "the menu to open"));
  QTest::keyClick(window, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil(closed, "Escape to close the menu"));

  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, onTitle);
  EXPECT_TRUE(waitUntil(opened, "the next click to open the menu"));
  QTest::keyClick(window, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil(closed, "Escape to close the menu again"));

  QTest::mouseMove(window, QPoint(window->width() / 2, window->height() / 2));
  EXPECT_TRUE(waitUntil([title] { return !title->property("highlighted").toBool(); },
                        "the title to go dark once the pointer left it"));
}

TEST_F(SaylMacOSAppTest, ReopeningBringsBackAHiddenMainWindow) {
  launch();
  QWindow* window = app->mainWindow();
  window->hide();

  app->handleReopen();

  EXPECT_TRUE(window->isVisible());
}

TEST_F(SaylMacOSAppTest, ReopeningPutsAnOpenSettingsWindowInFront) {
  launch();
  app->openSettings();
  app->mainWindow()->showMinimized();

  const QList<QWindow*> order = app->appDelegate().reopenOrder(QGuiApplication::allWindows());
  app->handleReopen();

  ASSERT_FALSE(order.isEmpty());
  EXPECT_EQ(order.back(), app->window("settings"));
  EXPECT_TRUE(order.contains(app->mainWindow()));
  EXPECT_FALSE(app->mainWindow()->windowStates() & Qt::WindowMinimized);
}

// Whether `window` lies wholly on the free area of its screen, its frame included.
::testing::AssertionResult whollyOnScreen(const QWindow& window) {
  const QRect available = window.screen()->availableGeometry();
  const QMargins frame =
      window.frameMargins().isNull() ? kUnframedWindowAllowance : window.frameMargins();
  const QRect framed = window.geometry().marginsAdded(frame);
  if (available.contains(framed)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << framed.x() << "," << framed.y() << " " << framed.width() << "x" << framed.height()
         << " on " << available.width() << "x" << available.height();
}

TEST_F(SaylMacOSAppTest, SettingsAndWhatsNewOpenWhollyOnTheScreenTitleBarsIncluded) {
  launch();
  for (const char* id : {"settings", "whatsnew"}) {
    SCOPED_TRACE(id);
    app->openWindow(QString::fromUtf8(id));
    QWindow* window = app->window(QString::fromUtf8(id));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    EXPECT_TRUE(whollyOnScreen(*window));
    // Closed where it reached below the screen (a smaller screen since, say): it opens again
    // wholly on the screen.
    window->hide();
    window->setPosition(100, window->screen()->availableGeometry().bottom() - 200);
    app->openWindow(QString::fromUtf8(id));
    EXPECT_TRUE(whollyOnScreen(*window));
  }
}

TEST_F(SaylMacOSAppTest, UnknownWindowIdentifiersOpenNothing) {
  launch();
  app->openWindow("nowhere");
  EXPECT_EQ(app->window("nowhere"), nullptr);
}

// What the user changed in a window is on disk once the window closes, though the settings
// file is written behind its changes and its delay has not passed.
TEST_F(SaylMacOSAppTest, ClosingAWindowWritesTheSettingsHeldBack) {
  platform::store::UserDefaults behind(
      doubles.root / "behind.json",
      platform::store::WriteBehind{doubles.clock, std::chrono::hours(1)});
  AppPlatform platform = doubles.make(true);
  platform.defaults = &behind;
  app = std::make_unique<SaylMacOSApp>(std::move(platform), [] { return true; });
  platform::async::testing::settle();
  for (const char* id : {"settings", "main"}) {
    SCOPED_TRACE(id);
    app->openWindow(id);
    const double volume = std::string(id) == "main" ? 0.25 : 0.5;
    app->deps().settings().setSoundEffectsVolume(volume);
    EXPECT_NE(platform::store::UserDefaults(doubles.root / "behind.json")
                  .doubleForKey("soundEffectsVolume"),
              volume);
    app->window(id)->close();
    EXPECT_EQ(platform::store::UserDefaults(doubles.root / "behind.json")
                  .doubleForKey("soundEffectsVolume"),
              volume);
  }
  app.reset();
}

}  // namespace
}  // namespace sayl
