#include "app/ui/indicator/indicator_model.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QFont>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTextLayout>

#include "app/ui/indicator/indicator_placement.h"
#include "app/ui/indicator/transcript_head.h"
#include "app/ui/motion/spring_curve.h"

namespace sayl {
namespace indicator_model_test {

using Status = DictationIndicatorStatus;

struct StatusCase {
  Status status;
  VisualizerStyle style;
  const char* label;
  QColor dot;
  QColor shadow;  // with alpha
  bool bars, shader, writing, failure;
};

QColor rgba(int r, int g, int b, double a) {
  QColor color(r, g, b);
  color.setAlphaF(static_cast<float>(a));
  return color;
}

TEST(IndicatorModel, EachStatusHasItsLabelColoursAndContent) {
  const QColor coral(0xFF, 0x6A, 0x66);
  const QColor indigo(0x8C, 0x8C, 0xFF);
  const StatusCase cases[] = {
      {Status::recording, VisualizerStyle::bars, "Sayl is recording", coral,
       rgba(129, 140, 248, 0.28), true, false, false, false},
      {Status::recording, VisualizerStyle::tide, "Sayl is recording", coral,
       rgba(160, 210, 240, 0.28), false, true, false, false},
      {Status::prewarming, VisualizerStyle::tide, "Sayl is loading the model", indigo,
       rgba(0x8C, 0x8C, 0xFF, 0.32), false, false, true, false},
      {Status::transcribing, VisualizerStyle::bars, "Sayl is transcribing", indigo,
       rgba(0x8C, 0x8C, 0xFF, 0.32), false, false, true, false},
      {Status::failed, VisualizerStyle::bars, "Nothing was pasted", coral,
       rgba(0xFF, 0x6A, 0x66, 0.25), false, false, false, true},
  };
  for (const StatusCase& c : cases) {
    IndicatorModel model;
    model.setStyle(c.style);
    model.setStatus(c.status);
    const QString name = model.statusName();
    EXPECT_TRUE(model.pillShown()) << name.toStdString();
    EXPECT_EQ(model.accessibleLabel().toStdString(), c.label);
    EXPECT_EQ(model.dotColor().rgb(), c.dot.rgb()) << name.toStdString();
    EXPECT_EQ(model.shadowColor().rgb(), c.shadow.rgb()) << name.toStdString();
    EXPECT_NEAR(model.shadowColor().alphaF(), c.shadow.alphaF(), 0.003) << name.toStdString();
    EXPECT_EQ(model.showsBars(), c.bars) << name.toStdString();
    EXPECT_EQ(model.showsShader(), c.shader) << name.toStdString();
    EXPECT_EQ(model.showsWritingLines(), c.writing) << name.toStdString();
    EXPECT_EQ(model.showsFailure(), c.failure) << name.toStdString();
  }
  IndicatorModel hidden;
  EXPECT_FALSE(hidden.pillShown());
  EXPECT_TRUE(hidden.accessibleLabel().isEmpty());
}

// A failure says why, or what to do next, in the pill and to assistive technology.
TEST(IndicatorModel, AFailureSaysItsReason) {
  const struct {
    DictationFailure failure;
    const char* text;
    const char* label;
  } cases[] = {
      {DictationFailure::nothingPasted, "Nothing pasted", "Nothing was pasted"},
      {DictationFailure::noModel, "Choose a model in Settings",
       "Nothing was pasted: Choose a model in Settings"},
      {DictationFailure::noSpeech, "No speech was heard",
       "Nothing was pasted: No speech was heard"},
      {DictationFailure::noMicrophone, "No microphone found",
       "Nothing was pasted: No microphone found"},
      {DictationFailure::noSoundServer, "No sound server", "Nothing was pasted: No sound server"},
      // What was heard before the loss may still be pasted.
      {DictationFailure::microphoneDisconnected, "Microphone disconnected; recording stopped",
       "Microphone disconnected; recording stopped"},
  };
  for (const auto& c : cases) {
    IndicatorModel model;
    model.setFailure(c.failure);
    model.setStatus(Status::failed);
    EXPECT_EQ(model.failureText().toStdString(), c.text);
    EXPECT_EQ(model.accessibleLabel().toStdString(), c.label);
  }
}

TEST(IndicatorModel, ThePillComesAndGoesWithACriticallyDampedSpring) {
  const QEasingCurve curve = IndicatorModel::statusEasing(false);
  const SpringCurve spring{.response = 0.24, .dampingFraction = 1.0};
  const double settle = spring.settleTime();
  EXPECT_EQ(IndicatorModel::statusDuration(false), static_cast<int>(std::lround(settle * 1000)));
  for (const double fraction : {0.0, 0.1, 0.25, 0.5, 1.0}) {
    EXPECT_NEAR(curve.valueForProgress(fraction), spring.progress(fraction * settle), 1e-9);
    EXPECT_LE(curve.valueForProgress(fraction), 1.0) << "no overshoot";
  }
  EXPECT_NEAR(curve.valueForProgress(1.0), 1.0, 1e-3);

  EXPECT_EQ(IndicatorModel::statusDuration(true), 150);
  EXPECT_EQ(IndicatorModel::statusEasing(true).type(), QEasingCurve::OutQuad);
}

TEST(IndicatorModel, TheBubbleShowsOnlyWithAPillAndWords) {
  IndicatorModel model;
  QSignalSpy bubble(&model, &IndicatorModel::transcriptChanged);
  model.setLiveTranscript(QStringLiteral("hello"));
  EXPECT_FALSE(model.bubbleShown()) << "no bubble while hidden";
  model.setStatus(Status::recording);
  EXPECT_TRUE(model.bubbleShown());
  EXPECT_EQ(bubble.count(), 2) << "the bubble's appearance is announced";
  model.setLiveTranscript(QString());
  EXPECT_FALSE(model.bubbleShown());
}

int lineCount(const QString& text, const QFont& font, qreal width) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  int lines = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    ++lines;
  }
  layout.endLayout();
  return lines;
}

TEST(TranscriptTail, KeepsTheNewestWordsWithinThreeLines) {
  QFont font = QGuiApplication::font();
  font.setPixelSize(13);
  const QString shortText = QStringLiteral("one word");
  EXPECT_EQ(transcriptTail(shortText, font, 452, 3), shortText);
  EXPECT_EQ(transcriptTail(QString(), font, 452, 3), QString());

  QString longText;
  for (int word = 0; word < 120; ++word) longText += QStringLiteral("word%1 ").arg(word);
  longText += QStringLiteral("newest");
  const QString tail = transcriptTail(longText, font, 452, 3);
  EXPECT_TRUE(tail.startsWith(QStringLiteral("…")));
  EXPECT_TRUE(tail.endsWith(QStringLiteral("word119 newest")));
  EXPECT_LE(lineCount(tail, font, 452), 3);
  // The longest such tail: one more character would not fit.
  const QString longer = QStringLiteral("…") + longText.right(tail.size());
  EXPECT_GT(lineCount(longer, font, 452), 3);
}

TEST(IndicatorPlacement, TopCentreBelowOrBottomCentreAboveTheWorkArea) {
  const QRect workArea(0, 28, 1920, 1012);  // a 28 px top panel
  EXPECT_EQ(indicatorWindowOrigin(workArea, QSize(163, 44), OverlayPosition::top), QPoint(878, 40));
  EXPECT_EQ(indicatorWindowOrigin(workArea, QSize(163, 44), OverlayPosition::bottom),
            QPoint(878, 28 + 1012 - 16 - 44));
  const QRect second(1920, 0, 1280, 1024);
  EXPECT_EQ(indicatorWindowOrigin(second, QSize(200, 100), OverlayPosition::top),
            QPoint(1920 + 540, 12));
}

}  // namespace indicator_model_test
}  // namespace sayl
