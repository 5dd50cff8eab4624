#include "app/shell/app_delegate.h"

#include <QGuiApplication>
#include <QWindow>

#include <gtest/gtest.h>

namespace sayl {
namespace {

TEST(AppDelegate, OnlyTheIndicatorLeavesTheReopenToTheDefault) {
  QWindow indicator;
  QWindow popup;
  popup.setFlags(Qt::Popup);
  AppDelegate delegate(&indicator);
  EXPECT_TRUE(delegate.handleReopen({&indicator, &popup}));
  EXPECT_FALSE(indicator.isVisible());
  EXPECT_FALSE(popup.isVisible());
}

TEST(AppDelegate, RestoresAMinimisedMainWindowAndPutsSettingsInFront) {
  QWindow indicator;
  QWindow settings;
  settings.setObjectName("SettingsWindow");
  QWindow main;
  main.setObjectName("main");
  main.showMinimized();
  settings.show();

  AppDelegate delegate(&indicator);
  // The settings window is listed first, yet it is handled last, so it ends up in front.
  EXPECT_EQ(delegate.reopenOrder({&settings, &indicator, &main}),
            (QList<QWindow*>{&main, &settings}));
  EXPECT_FALSE(delegate.handleReopen({&settings, &indicator, &main}));
  EXPECT_FALSE(main.windowStates() & Qt::WindowMinimized);
  EXPECT_TRUE(main.isVisible());
  EXPECT_TRUE(settings.isVisible());
  EXPECT_FALSE(indicator.isVisible());
}

// A dialog comes forward right after the window it belongs to, which would cover it otherwise,
// wherever the toolkit lists it; the settings window still ends up in front.
TEST(AppDelegate, ADialogComesForwardRightAfterTheWindowItBelongsTo) {
  QWindow main;
  main.setObjectName("main");
  QWindow settings;
  settings.setObjectName("SettingsWindow");
  QWindow saveDialog;
  saveDialog.setFlags(Qt::Dialog);
  saveDialog.setTransientParent(&main);
  QWindow settingsAlert;
  settingsAlert.setFlags(Qt::Dialog);
  settingsAlert.setTransientParent(&settings);
  for (QWindow* window : {&main, &settings, &saveDialog, &settingsAlert}) window->show();

  AppDelegate delegate;
  EXPECT_EQ(delegate.reopenOrder({&saveDialog, &settingsAlert, &settings, &main}),
            (QList<QWindow*>{&main, &saveDialog, &settings, &settingsAlert}));
  // A dialog whose window stays hidden comes back on its own.
  main.hide();
  EXPECT_EQ(delegate.reopenOrder({&saveDialog, &settingsAlert, &settings, &main}),
            (QList<QWindow*>{&saveDialog, &settings, &settingsAlert}));
}

// A closed settings window and an answered dialog are kept hidden by the toolkit; opening the
// application again must not bring them back.
TEST(AppDelegate, HiddenWindowsStayHidden) {
  QWindow closedSettings;
  closedSettings.setObjectName("SettingsWindow");
  QWindow answeredDialog;
  answeredDialog.setFlags(Qt::Dialog);
  QWindow main;
  main.show();
  closedSettings.show();
  closedSettings.close();
  answeredDialog.show();
  answeredDialog.hide();

  AppDelegate delegate;
  EXPECT_EQ(delegate.reopenOrder({&closedSettings, &answeredDialog, &main}),
            (QList<QWindow*>{&main}));
  EXPECT_FALSE(delegate.handleReopen({&closedSettings, &answeredDialog, &main}));
  EXPECT_FALSE(closedSettings.isVisible());
  EXPECT_FALSE(answeredDialog.isVisible());
  main.hide();
  EXPECT_TRUE(delegate.handleReopen({&closedSettings, &answeredDialog, &main}));
  EXPECT_FALSE(closedSettings.isVisible());
}

}  // namespace
}  // namespace sayl
