// The growth of the process's anonymous memory (RssAnon) while the main window animates for a
// minute, drawn as a machine without a graphics driver draws it (Mesa's software OpenGL) on a
// private X server with a window manager (aim: none beyond noise, a few hundred kB a minute).
// Every frame shows a moment none before it showed, as fast as the window draws, so a minute
// here is many minutes of the window's own pace.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <memory>

#include "app/ui/main/testing/main_window_scene.h"
#include "app/ui/testing/animation_frames.h"
#include "bench/ui_bench_desktop.h"

namespace {

constexpr int kMinuteMilliseconds = 60'000;
// Frames drawn before the first reading, for what is made once (pipelines, glyphs, layers) and
// for the script engine's heap to reach its size.
constexpr long kSettleFrames = 400;

// The growth per minute of the main window in `scene`, and the frames it drew per minute.
struct MinuteOfFrames {
  double growthKilobytes = 0;
  double frames = 0;
  const char* error = nullptr;
};

MinuteOfFrames animateMainWindow(sayl::testing::MainWindowScene scene) {
  QQmlEngine engine;
  sayl::testing::MainWindowStage stage(engine);
  std::unique_ptr<QQuickItem> view = stage.loadView();
  if (!view) return {.error = "the main window's view did not load"};
  stage.enter(scene);
  QQuickWindow window;
  window.resize(520, 680);
  view->setParentItem(window.contentItem());
  view->setSize(QSizeF(520, 680));
  window.show();
  sayl::testing::AnimationFrames frames(window);
  MinuteOfFrames minute;
  if (!frames.draw(kSettleFrames)) {
    minute.error = "the window drew no frames";
  } else if (window.rendererInterface()->graphicsApi() != QSGRendererInterface::OpenGL) {
    minute.error = "the window does not draw through OpenGL";
  } else {
    engine.collectGarbage();
    const long before = sayl::testing::anonymousMemoryKilobytes();
    const long framesBefore = frames.frames();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kMinuteMilliseconds && minute.error == nullptr) {
      if (!frames.draw(1)) minute.error = "the window stopped drawing";
    }
    const double minutes = static_cast<double>(timer.elapsed()) / kMinuteMilliseconds;
    engine.collectGarbage();
    const long after = sayl::testing::anonymousMemoryKilobytes();
    minute.growthKilobytes = static_cast<double>(after - before) / minutes;
    minute.frames = static_cast<double>(frames.frames() - framesBefore) / minutes;
  }
  view->setParentItem(nullptr);
  return minute;
}

// The main window waiting for a note (the orb) and recording one (the level display).
void BM_MainWindowMemory(benchmark::State& state) {
  const sayl::bench::UiBenchDesktop desktop("main_window_memory",
                                            sayl::bench::UiBenchDesktop::Drawing::softwareOpenGl);
  for (auto _ : state) {
    const MinuteOfFrames idle = animateMainWindow(sayl::testing::MainWindowScene::idle);
    const MinuteOfFrames recording = animateMainWindow(sayl::testing::MainWindowScene::recording);
    if (idle.error || recording.error) {
      state.SkipWithError(idle.error ? idle.error : recording.error);
      return;
    }
    state.counters["idle_rss_anon_growth_kB_per_minute"] = idle.growthKilobytes;
    state.counters["idle_frames_per_minute"] = idle.frames;
    state.counters["recording_rss_anon_growth_kB_per_minute"] = recording.growthKilobytes;
    state.counters["recording_frames_per_minute"] = recording.frames;
  }
}
BENCHMARK(BM_MainWindowMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
