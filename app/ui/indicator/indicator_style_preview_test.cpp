#include "app/ui/indicator/indicator_style_preview.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

#include <gtest/gtest.h>

#include "app/ui/motion/ambient_clock.h"
#include "app/ui/ui_types.h"
#include "app/ui/visualizer/bar_layout.h"
#include "app/ui/visualizer/level_display_item.h"
#include "platform/testing/wait_until.h"

namespace sayl {
namespace indicator_style_preview_test {

TEST(IndicatorStylePreview, ShowsARecordingPillFedBySyntheticSpeech) {
  IndicatorStylePreview preview;
  preview.setStyle(QStringLiteral("tide"));
  EXPECT_EQ(preview.model().status(), DictationIndicatorStatus::recording);
  EXPECT_EQ(preview.model().styleName(), "tide");
  EXPECT_FALSE(preview.model().bubbleShown());

  for (const double seconds : {0.0, 1.37, 42.5}) {
    preview.showTime(seconds);
    EXPECT_FLOAT_EQ(preview.model().level(), idleWaveform(seconds));
    EXPECT_FLOAT_EQ(preview.model().peak(), idleWaveform(seconds));
    EXPECT_EQ(preview.model().speechBandShare(), 1.0);
    EXPECT_EQ(preview.model().sampleSequence(), 0) << "frames are told apart by their values";
  }
}

TEST(IndicatorStylePreview, ReducedMotionHoldsTheLevelStill) {
  IndicatorStylePreview preview;
  preview.setReduceMotion(true);
  for (const double seconds : {3.0, 9.0}) {
    preview.showTime(seconds);
    EXPECT_FLOAT_EQ(preview.model().level(), IndicatorStylePreview::kStillLevel);
  }
  preview.setReduceMotion(false);
  EXPECT_FLOAT_EQ(preview.model().level(), idleWaveform(9.0));
}

TEST(IndicatorStylePreview, ItsViewShowsTheFullPillOnTheStage) {
  registerUiTypes();
  QQmlEngine engine;
  QQmlComponent component(&engine,
                          QUrl(QStringLiteral("qrc:/ui/indicator/IndicatorStylePreview.qml")));
  std::unique_ptr<QObject> view(
      component.createWithInitialProperties({{QStringLiteral("style"), QStringLiteral("ember")}}));
  ASSERT_NE(view, nullptr) << component.errorString().toStdString();
  auto* pill = view->findChild<QQuickItem*>(QStringLiteral("pill"));
  ASSERT_NE(pill, nullptr);
  EXPECT_TRUE(pill->isVisible());
  EXPECT_EQ(view->property("implicitHeight").toDouble(), 44 + 36) << "18 above and below";
}

// What moves in a view: its ticking clocks and its redrawing level displays.
int moving(const QQuickItem& view) {
  int count = 0;
  for (const AmbientClock* clock : view.findChildren<AmbientClock*>()) count += clock->running();
  for (const LevelDisplayItem* display : view.findChildren<LevelDisplayItem*>()) {
    count += display->running();
  }
  return count;
}

// The preview's motion is ambient: its clock, the level display and the recording dot all stand
// still while its window is not shown, and move again when it is. Its made-up levels never reach
// the level log.
TEST(IndicatorStylePreview, MovesOnlyWhileItsWindowShowsAndLogsNothing) {
  registerUiTypes();
  QQmlEngine engine;
  for (const char* style : {"bars", "ember"}) {
    QQmlComponent component(&engine,
                            QUrl(QStringLiteral("qrc:/ui/indicator/IndicatorStylePreview.qml")));
    std::unique_ptr<QQuickItem> view(
        qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("style"), QString::fromLatin1(style)}})));
    ASSERT_NE(view, nullptr) << component.errorString().toStdString();
    for (const LevelDisplayItem* display : view->findChildren<LevelDisplayItem*>()) {
      EXPECT_FALSE(display->property("logsLevels").toBool()) << style;
    }
    QQuickWindow window;
    view->setParentItem(window.contentItem());
    window.show();
    window.requestActivate();
    // The preview's clock, the pulsing dot and the one level display the style shows.
    EXPECT_TRUE(platform::testing::waitUntil([&] { return moving(*view) == 3; }, "the motion"))
        << style << ": " << moving(*view);
    window.hide();
    EXPECT_TRUE(platform::testing::waitUntil([&] { return moving(*view) == 0; }, "stillness"))
        << style << ": " << moving(*view);
    window.show();
    window.requestActivate();
    EXPECT_TRUE(platform::testing::waitUntil([&] { return moving(*view) == 3; }, "the motion"))
        << style << ": " << moving(*view);
    view->setParentItem(nullptr);
  }
}

}  // namespace indicator_style_preview_test
}  // namespace sayl
