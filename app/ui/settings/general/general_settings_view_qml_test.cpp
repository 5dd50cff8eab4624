#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include "app/ui/settings/general/general_settings_fixture.h"
#include "app/ui/ui_types.h"

namespace sayl {
namespace general_settings_view_qml_test {

using namespace general_settings_fixture;

// The page as QML draws it, offscreen, over the fixture's services.
class GeneralSettingsViewQml : public GeneralPage {
 protected:
  void SetUp() override {
    registerUiTypes();
    window_.resize(580, 560);
  }

  QQuickItem* load() {
    QQmlComponent component(
        &engine_, QUrl(QStringLiteral("qrc:/ui/settings/general/GeneralSettingsView.qml")));
    // Qt 6.4 crashes creating a component that failed to load.
    if (!component.isReady()) {
      ADD_FAILURE() << component.errorString().toStdString();
      return nullptr;
    }
    QObject* created = component.createWithInitialProperties(
        {{QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(&page()))}});
    view_.reset(qobject_cast<QQuickItem*>(created));
    EXPECT_NE(view_, nullptr) << component.errorString().toStdString();
    if (!view_) return nullptr;
    view_->setParentItem(window_.contentItem());
    window_.show();
    QCoreApplication::processEvents();
    return view_.get();
  }

  QObject* find(const char* name) const {
    return view_->findChild<QObject*>(QString::fromLatin1(name));
  }
  bool shown(const char* name) const {
    QObject* object = find(name);
    return object && object->property("visible").toBool();
  }

  QQmlEngine engine_;
  QQuickWindow window_;
  std::unique_ptr<QQuickItem> view_;
};

TEST_F(GeneralSettingsViewQml, TheSectionsComeInOrderAndTheSoundRowsFollowTheSoundSwitch) {
  settings_.setSoundEffectsEnabled(true);
  ASSERT_NE(load(), nullptr);
  double lastY = -1;
  for (const char* section : {"appSection", "updatesSection", "microphoneSection",
                              "feedbackSection", "pastingSection", "historySection"}) {
    auto* item = qobject_cast<QQuickItem*>(find(section));
    ASSERT_NE(item, nullptr) << section;
    EXPECT_GT(item->y(), lastY) << section;
    lastY = item->y();
  }
  // The package manager brings the updates: no switch and no check pretend otherwise.
  EXPECT_FALSE(shown("checkNow"));
  EXPECT_FALSE(shown("automaticUpdates"));
  for (const char* row : {"soundTheme", "volume", "playThrough"}) EXPECT_TRUE(shown(row)) << row;
  page().setSoundEffectsEnabled(false);
  for (const char* row : {"soundTheme", "volume", "playThrough"}) EXPECT_FALSE(shown(row)) << row;
  EXPECT_EQ(settings_.soundTheme(), SoundTheme::felt) << "hiding the rows keeps their settings";
}

TEST_F(GeneralSettingsViewQml, ARefusedLoginItemRaisesTheAlertAndOkPutsTheToggleBackOff) {
  ASSERT_NE(load(), nullptr);
  EXPECT_FALSE(shown("launchAtLoginAlert"));
  loginItem_.failNextCall("Could not create \"/home/u/.config/autostart\": Not a directory");
  page().setLaunchAtLogin(true);
  QCoreApplication::processEvents();
  EXPECT_TRUE(shown("launchAtLoginAlert"));
  auto* heading = find("launchAtLoginAlert")->property("header").value<QObject*>();
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(
      heading->findChild<QObject*>(QStringLiteral("dialogMessage"))->property("text").toString(),
      "Could not create \"/home/u/.config/autostart\": Not a directory");
  EXPECT_FALSE(find("launchAtLogin")->property("checked").toBool());
  QMetaObject::invokeMethod(find("launchAtLoginAlert"), "accept");
  QCoreApplication::processEvents();
  EXPECT_EQ(page().launchAtLoginError(), QString());
  EXPECT_FALSE(shown("launchAtLoginAlert"));
}

TEST_F(GeneralSettingsViewQml, TheMissingMicrophoneWarningShowsWithTheUnavailableChoice) {
  audio_.addDevice({.uid = "hda-2", .name = "Built-in Mic"});
  settings_.setAudioInputDeviceUID("usb-9");
  ASSERT_NE(load(), nullptr);
  EXPECT_TRUE(shown("missingInputWarning"));
  page().chooseInputDevice(0);
  QCoreApplication::processEvents();
  EXPECT_FALSE(shown("missingInputWarning"));
}

TEST_F(GeneralSettingsViewQml, ClearAllHistoryOnlyAsks) {
  addEntries(2);
  ASSERT_NE(load(), nullptr);
  QMetaObject::invokeMethod(find("clearAllHistory"), "clicked");
  QCoreApplication::processEvents();
  EXPECT_TRUE(shown("clearHistoryConfirmation"));
  EXPECT_EQ(storedTextsNewestFirst().size(), 2u);
  QMetaObject::invokeMethod(find("clearHistoryConfirmation"), "reject");
  QCoreApplication::processEvents();
  EXPECT_FALSE(page().showClearHistoryConfirmation());
  EXPECT_EQ(storedTextsNewestFirst().size(), 2u);
}

}  // namespace general_settings_view_qml_test
}  // namespace sayl
