#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ui/indicator/indicator_model.h"
#include "app/ui/ui_types.h"
#include "app/ui/visualizer/level_display_item.h"
#include "app/ui/visualizer/testing/test_level_log.h"

namespace sayl {
namespace recording_indicator_view_test {

using Status = DictationIndicatorStatus;

// The level display the pill shows now: the bars in its content, or a colour style behind it.
LevelDisplayItem* shownDisplay(QQuickItem& view) {
  for (LevelDisplayItem* display : view.findChildren<LevelDisplayItem*>()) {
    if (display->isVisible()) return display;
  }
  return nullptr;
}

// One hot-key dictation as the coordinator shows it: recording, with a 16 kHz microphone's meter
// (one frame per 2048-sample chunk, every 0.128 s) of `spokenFrames` frames of speech and then
// 0.8 s of a virtual microphone's digital silence, which counts for nothing; then transcribing.
// The display redraws about 30 times a second, as its timer does.
void dictate(IndicatorModel& model, QQuickItem& view, int spokenFrames, double& date) {
  model.setStatus(Status::recording);
  LevelDisplayItem* display = shownDisplay(view);
  ASSERT_NE(display, nullptr);
  // Every dictation starts unlearned, with nothing counted.
  EXPECT_FLOAT_EQ(display->engine().floorDB(), -54);
  EXPECT_FLOAT_EQ(display->engine().reference(), -20);
  EXPECT_EQ(display->engine().levelStats().samples, 0);
  constexpr int kSilentFrames = 6;
  for (int frame = 1; frame <= spokenFrames + kSilentFrames; ++frame) {
    const bool spoken = frame <= spokenFrames;
    const float rms = spoken ? 0.02f + 0.01f * static_cast<float>(frame % 5) : 0.0f;
    model.setMeter(AudioMeterFrame{.rms = rms,
                                   .peak = 3 * rms,
                                   .speechBandShare = spoken ? 0.8f : 0.0f,
                                   .sequence = static_cast<std::uint64_t>(frame),
                                   .timestamp = 0.128 * frame});
    for (int redraw = 0; redraw < 4; ++redraw) {
      date += 0.032;
      display->step(date);
    }
  }
  model.setMeter(AudioMeterFrame{});
  model.setStatus(Status::transcribing);
}

struct DictationsCase {
  const char* name;
  std::vector<int> spokenFrames;
  // The "samples" of each line written, in order.
  std::vector<std::string> lines;
};

// The pill's level display goes away when each dictation's recording ends: its line counts that
// dictation's samples alone, and a dictation too short for a line (fewer than 40 samples: under
// about 5 s of sound from a 16 kHz microphone) leaves nothing behind for the next one to count.
TEST(RecordingIndicatorView, EachDictationsLevelLineCountsThatDictationAlone) {
  registerUiTypes();
  QQmlEngine engine;
  const DictationsCase cases[] = {
      {"two short dictations", {25, 25}, {}},
      {"a short one, then a long one", {25, 45}, {"45"}},
      {"a long one, then a short one", {45, 25}, {"45"}},
  };
  for (const char* style : {"bars", "tide"}) {
    for (const DictationsCase& c : cases) {
      SCOPED_TRACE(std::string(style) + ", " + c.name);
      testing::TestLevelLog log;
      IndicatorModel model;
      model.setStyle(*visualizerStyleFromRawValue(style));
      QQmlComponent component(&engine,
                              QUrl(QStringLiteral("qrc:/ui/indicator/RecordingIndicatorView.qml")));
      std::unique_ptr<QQuickItem> view(
          qobject_cast<QQuickItem*>(component.createWithInitialProperties(
              {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)}})));
      ASSERT_NE(view, nullptr) << component.errorString().toStdString();
      double date = 1000;
      std::size_t written = 0;
      std::vector<std::string> samples;
      for (const int spokenFrames : c.spokenFrames) {
        dictate(model, *view, spokenFrames, date);
        // Written as the recording ends, before the transcript comes.
        const std::vector<std::string> lines = log.lines();
        ASSERT_GE(lines.size(), written);
        for (; written < lines.size(); ++written) {
          const std::string& line = lines[written];
          const std::size_t at = line.find(" samples=");
          ASSERT_NE(at, std::string::npos) << line;
          samples.push_back(line.substr(at + 9, line.find(' ', at + 1) - at - 9));
        }
        model.setStatus(Status::hidden);
      }
      EXPECT_EQ(samples, c.lines);
    }
  }
}

}  // namespace recording_indicator_view_test
}  // namespace sayl
