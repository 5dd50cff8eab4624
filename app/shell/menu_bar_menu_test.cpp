#include "app/shell/menu_bar_menu.h"

#include <QAction>
#include <QColor>
#include <QKeySequence>
#include <QMenu>
#include <QPalette>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/dictation/installation_updater.h"
#include "app/dictation/updater_manager.h"
#include "app/settings/settings_manager.h"
#include "app/settings/testing/temporary_settings.h"
#include "app/shell/testing/icon_contrast.h"
#include "platform/desktop/testing/fake_pasteboard.h"

namespace sayl {
namespace {

class FixedUpdater final : public SoftwareUpdater {
 public:
  explicit FixedUpdater(bool canCheck) : canCheck_(canCheck) {}
  void start() override {}
  bool checksByItself() const override { return true; }
  bool canCheckForUpdates() const override { return canCheck_; }
  void observeCanCheckForUpdates(CanCheckObserver observer) override { observer(canCheck_); }
  bool automaticallyChecksForUpdates() const override { return false; }
  void setAutomaticallyChecksForUpdates(bool) override {}
  void checkForUpdates() override { ++checks; }

  int checks = 0;

 private:
  bool canCheck_;
};

class MenuBarMenuTest : public ::testing::Test {
 protected:
  std::unique_ptr<MenuBarMenu> makeMenu(bool canCheck) {
    updater_ = std::make_shared<FixedUpdater>(canCheck);
    updaterManager_ = std::make_unique<UpdaterManager>(updater_, false);
    MenuBarMenu::Actions actions;
    actions.lastTranscript = [this] { return lastTranscript_; };
    actions.openMainWindow = [this] { ++opened_; };
    actions.openSettings = [] {};
    actions.openWhatsNew = [] {};
    actions.checkForUpdates = [this] { updater_->checkForUpdates(); };
    actions.quit = [] {};
    return std::make_unique<MenuBarMenu>(settings_.manager(), *updaterManager_, pasteboard_,
                                         std::move(actions));
  }

  QAction* item(const MenuBarMenu& menu, const QString& title) {
    for (QAction* action : menu.menu()->actions()) {
      if (action->text() == title) return action;
    }
    return nullptr;
  }

  QStringList titles(const MenuBarMenu& menu) {
    QStringList result;
    for (QAction* action : menu.menu()->actions()) {
      result << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return result;
  }

  testing::TemporarySettings settings_;
  platform::desktop::testing::FakePasteboard pasteboard_;
  std::shared_ptr<FixedUpdater> updater_;
  std::unique_ptr<UpdaterManager> updaterManager_;
  std::optional<std::string> lastTranscript_;
  int opened_ = 0;
};

TEST_F(MenuBarMenuTest, ListsItsItemsInOrderWithoutACopyItemBeforeTheFirstDictation) {
  const auto menu = makeMenu(false);
  const QString hotkey = QStringLiteral("Hotkey: ") +
                         QString::fromStdString(settings_.manager().hotkey().displayString());
  EXPECT_EQ(titles(*menu),
            (QStringList{hotkey, "Enable Dictation Hotkey", "-", "Open Sayl", "Settings…",
                         "What's New", "Check for Updates…", "-", "Quit Sayl"}));
  EXPECT_FALSE(menu->menu()->actions().front()->isEnabled());
}

TEST_F(MenuBarMenuTest, CopiesTheLastTranscriptAsItWasWhenTheMenuWasBuilt) {
  const auto menu = makeMenu(false);
  lastTranscript_ = "first dictation";
  menu->rebuild();
  QAction* copy = item(*menu, "Copy Last Transcript");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(menu->menu()->actions().indexOf(copy), 2);

  lastTranscript_ = "a later one";
  pasteboard_.setString("old clipboard");
  copy->trigger();
  EXPECT_EQ(pasteboard_.string(), "first dictation");
}

TEST_F(MenuBarMenuTest, TheToggleWritesTheHotkeySwitch) {
  const auto menu = makeMenu(false);
  QAction* toggle = item(*menu, "Enable Dictation Hotkey");
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->isChecked(), settings_.manager().hotkeyEnabled());
  settings_.manager().setHotkeyEnabled(true);
  menu->rebuild();
  toggle = item(*menu, "Enable Dictation Hotkey");
  toggle->trigger();
  EXPECT_FALSE(settings_.manager().hotkeyEnabled());
}

TEST_F(MenuBarMenuTest, CheckForUpdatesFollowsTheUpdater) {
  EXPECT_FALSE(item(*makeMenu(false), "Check for Updates…")->isEnabled());
  const auto menu = makeMenu(true);
  QAction* check = item(*menu, "Check for Updates…");
  ASSERT_TRUE(check->isEnabled());
  check->trigger();
  EXPECT_EQ(updater_->checks, 1);
}

// Where the package manager brings the updates, the menu offers no check that could never start.
TEST_F(MenuBarMenuTest, APackageManagedUpdaterOffersNoCheck) {
  UpdaterManager packageManaged(
      std::make_shared<InstallationUpdater>(settings_.defaults(),
                                            platform::files::InstallationKind::package),
      false);
  MenuBarMenu::Actions actions;
  actions.checkForUpdates = [] {};
  MenuBarMenu managed(settings_.manager(), packageManaged, pasteboard_, std::move(actions));
  EXPECT_EQ(item(managed, "Check for Updates…"), nullptr);
  EXPECT_FALSE(titles(managed).isEmpty());
}

TEST_F(MenuBarMenuTest, OpenSaylRunsTheOpenAction) {
  const auto menu = makeMenu(false);
  item(*menu, "Open Sayl")->trigger();
  EXPECT_EQ(opened_, 1);
}

// The keys are the main window's, answered while it has the focus; the status area's menu shows
// none.
TEST_F(MenuBarMenuTest, NoItemHasAKey) {
  lastTranscript_ = "a dictation";
  const auto menu = makeMenu(true);
  const char* const titles[] = {"Enable Dictation Hotkey",
                                "Copy Last Transcript",
                                "Open Sayl",
                                "Settings…",
                                "What's New",
                                "Check for Updates…",
                                "Quit Sayl"};
  for (const char* title : titles) {
    QAction* action = item(*menu, QString::fromUtf8(title));
    ASSERT_NE(action, nullptr) << title;
    EXPECT_TRUE(action->shortcut().isEmpty())
        << title << " shows " << action->shortcut().toString().toStdString();
  }
}

// The menu's text colour follows the desktop's appearance; the item's symbol follows it.
TEST_F(MenuBarMenuTest, OpenSaylsSymbolReadsOnALightAndADarkMenu) {
  const std::pair<QColor, QColor> menus[] = {
      {QColor(0xfa, 0xfa, 0xfa), QColor(0x20, 0x20, 0x20)},
      {QColor(0x2a, 0x2a, 0x2a), QColor(0xf0, 0xf0, 0xf0)},
  };
  const auto menu = makeMenu(false);
  for (const auto& [ground, text] : menus) {
    QPalette palette = menu->menu()->palette();
    palette.setColor(QPalette::Window, ground);
    palette.setColor(QPalette::WindowText, text);
    menu->menu()->setPalette(palette);
    menu->rebuild();
    EXPECT_GE(::sayl::testing::pixelsStandingOut(item(*menu, "Open Sayl")->icon(), 16, ground), 25)
        << "on " << ground.name().toStdString();
  }
}

}  // namespace
}  // namespace sayl
