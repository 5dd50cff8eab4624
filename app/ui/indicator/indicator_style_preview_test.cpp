#include "app/ui/indicator/indicator_style_preview.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <memory>

#include <gtest/gtest.h>

#include "app/ui/ui_types.h"
#include "app/ui/visualizer/bar_layout.h"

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

}  // namespace indicator_style_preview_test
}  // namespace sayl
