#include "app/dictation/sayl_macos_app.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWindow>

#include <gtest/gtest.h>

namespace sayl {
namespace {

TEST(SaylMacOSApp, ShowsTheMainWindowAtItsDefaultSize) {
  SaylMacOSApp app;
  QWindow* window = app.mainWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->size(), QSize(520, 680));
  EXPECT_EQ(window->objectName(), "main");
}

TEST(SaylMacOSApp, MenuBarExtraOffersOpenAndQuit) {
  SaylMacOSApp app;
  ASSERT_NE(app.menuBarExtra(), nullptr);
  QMenu* menu = app.menuBarExtra()->contextMenu();
  ASSERT_NE(menu, nullptr);
  QStringList titles;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) titles << action->text();
  }
  EXPECT_EQ(titles, (QStringList{"Open Sayl", "Quit Sayl"}));
  EXPECT_FALSE(app.menuBarExtra()->icon().isNull());
}

TEST(SaylMacOSApp, OpenMainWindowRestoresAHiddenWindow) {
  SaylMacOSApp app;
  QWindow* window = app.mainWindow();
  ASSERT_NE(window, nullptr);
  window->hide();
  app.openMainWindow();
  EXPECT_TRUE(window->isVisible());
}

}  // namespace
}  // namespace sayl
