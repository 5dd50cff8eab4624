#include "app/ui/main/main_view_state.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace sayl {
namespace main_view_state_test {

TEST(MainViewState, TheStageFollowsRecordingThenProcessingThenAResult) {
  struct Case {
    bool recording, processing, transcript;
    StagePhase phase;
  };
  const Case cases[] = {
      {true, true, true, StagePhase::recording},   {false, true, true, StagePhase::processing},
      {false, false, true, StagePhase::result},    {false, false, false, StagePhase::idle},
      {true, false, false, StagePhase::recording},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stagePhaseFor(c.recording, c.processing, c.transcript), c.phase);
  }
}

TEST(MainViewState, TheIdleHintSaysWhatIsMissing) {
  struct Case {
    IdleHintInputs inputs;
    const char* hint;
    bool alert;
    bool canStart;
  };
  const QString key = QStringLiteral("Right Alt");
  const Case cases[] = {
      {{.hasSelectedModel = true, .selectedModelDownloaded = false},
       "Download the selected model to start recording",
       true,
       false},
      {{.isInitializing = true, .hasSelectedModel = true, .selectedModelDownloaded = false},
       "Choose and download a model to start",
       false,
       false},
      {{.hasSelectedModel = true,
        .selectedModelDownloaded = true,
        .hotkeyEnabled = true,
        .hotkeyDisplay = key},
       "Click to record, or hold Right Alt in any app",
       false,
       true},
      // Heard only in X11 windows, as through XWayland beside a compositor.
      {{.hasSelectedModel = true,
        .selectedModelDownloaded = true,
        .hotkeyEnabled = true,
        .hotkeyDisplay = key,
        .hotkeyInX11WindowsOnly = true},
       "Click to record, or hold Right Alt in X11 apps",
       false,
       true},
      {{.hasSelectedModel = true, .selectedModelDownloaded = true, .hotkeyEnabled = false},
       "Click to record",
       false,
       true},
      {{.hasSelectedModel = false}, "Choose and download a model to start", false, false},
      // Nothing records without the sound server, whatever the model: that comes first.
      {{.soundServerReachable = false,
        .hasSelectedModel = true,
        .selectedModelDownloaded = true,
        .hotkeyEnabled = true,
        .hotkeyDisplay = key},
       "No sound server: start PipeWire or PulseAudio, then start Sayl again",
       true,
       true},
      {{.soundServerReachable = false, .hasSelectedModel = true, .selectedModelDownloaded = false},
       "No sound server: start PipeWire or PulseAudio, then start Sayl again",
       true,
       false},
      {{.hasSelectedModel = true, .selectedModelDownloaded = true, .isProcessing = true},
       "Choose and download a model to start",
       false,
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(idleHint(c.inputs).toStdString(), c.hint);
    EXPECT_EQ(idleHintIsAlert(c.inputs), c.alert) << c.hint;
    EXPECT_EQ(canStartNote(c.inputs.isProcessing, c.inputs.hasSelectedModel,
                           c.inputs.selectedModelDownloaded),
              c.canStart)
        << c.hint;
  }
}

TEST(MainViewState, TheResultCaptionCountsWordsAndShowsTheDurationWhenThereIsOne) {
  const QDateTime finished(QDate(2026, 3, 1), QTime(14, 5), Qt::UTC);
  // The shortened time of the locale, with the narrow no-break space ICU puts before "PM".
  const QString time = QStringLiteral("2:05\u202FPM");
  struct Case {
    std::optional<double> duration;
    const char* text;
    QString caption;
  };
  const QString dot = QStringLiteral(" \u00B7 ");
  const Case cases[] = {
      {42.0, "two words", "Note" + dot + "0:42" + dot + "2 words" + dot + time},
      {std::nullopt, "one", "Note" + dot + "1 word" + dot + time},
      {0.0, "  \n ", "Note" + dot + "0 words" + dot + time},
      {125.4, " a\tb\nc ", "Note" + dot + "2:05" + dot + "3 words" + dot + time},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resultCaption(c.duration, QString::fromUtf8(c.text), finished, "en_US", "UTC"),
              c.caption)
        << c.text;
  }
}

}  // namespace main_view_state_test
}  // namespace sayl
