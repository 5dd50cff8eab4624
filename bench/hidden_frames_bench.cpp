// Frames drawn and ambient-clock ticks while the recording indicator and the main window show,
// then while the indicator is hidden and the main window minimised (aim: none at all), counted
// over the same stretch of time in one run on a private X server with a window manager.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

#include "app/ui/indicator/indicator_model.h"
#include "app/ui/main/testing/main_window_scene.h"
#include "app/ui/motion/ambient_clock.h"
#include "bench/ui_bench_desktop.h"

namespace {

constexpr int kStretchMilliseconds = 1500;

void runEventsFor(int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

template <typename Condition>
bool runEventsUntil(Condition condition, int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (!condition() && timer.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return condition();
}

// Counts what the windows draw and what their views' clocks tick.
class DrawCounter {
 public:
  void watch(QQuickWindow& window, QObject& view) {
    QObject::connect(&window, &QQuickWindow::frameSwapped, [this] { ++frames; });
    for (auto* clock : view.findChildren<sayl::AmbientClock*>()) {
      QObject::connect(clock, &sayl::AmbientClock::timeChanged, [this] { ++ticks; });
    }
  }
  void reset() { frames = ticks = 0; }
  long frames = 0;
  long ticks = 0;
};

void BM_HiddenWindowsDrawNothing(benchmark::State& state) {
  const sayl::bench::UiBenchDesktop desktop("hidden_frames_bench",
                                            sayl::bench::UiBenchDesktop::Drawing::asTheDriverDoes);
  QQmlEngine engine;
  sayl::testing::MainWindowStage stage(engine);
  std::unique_ptr<QQuickItem> mainView = stage.loadView();
  sayl::IndicatorModel indicator;
  indicator.setStatus(sayl::DictationIndicatorStatus::recording);
  QQmlComponent component(&engine,
                          QUrl(QStringLiteral("qrc:/ui/indicator/RecordingIndicatorView.qml")));
  std::unique_ptr<QQuickItem> indicatorView(
      qobject_cast<QQuickItem*>(component.createWithInitialProperties(
          {{QStringLiteral("model"), QVariant::fromValue(static_cast<QObject*>(&indicator))}})));
  if (!mainView || !indicatorView) {
    state.SkipWithError("the views did not load");
    return;
  }
  QQuickWindow mainWindow;
  mainWindow.resize(520, 680);
  mainView->setParentItem(mainWindow.contentItem());
  mainView->setSize(QSizeF(520, 680));
  QQuickWindow indicatorWindow;
  indicatorWindow.setColor(Qt::transparent);
  indicatorWindow.resize(260, 64);
  indicatorView->setParentItem(indicatorWindow.contentItem());
  indicatorView->setSize(QSizeF(260, 64));
  stage.enter(sayl::testing::MainWindowScene::recording);

  const auto showBoth = [&] {
    mainWindow.showNormal();
    indicatorWindow.show();
    runEventsUntil([&] { return mainWindow.isExposed() && indicatorWindow.isExposed(); }, 5000);
    runEventsFor(300);
  };
  showBoth();
  // Watched once shown, when every clock the views make has been made.
  DrawCounter counter;
  counter.watch(mainWindow, *mainView);
  counter.watch(indicatorWindow, *indicatorView);
  double shownFrames = 0, hiddenFrames = 0, shownTicks = 0, hiddenTicks = 0;
  for (auto _ : state) {
    showBoth();
    counter.reset();
    runEventsFor(kStretchMilliseconds);
    shownFrames += static_cast<double>(counter.frames);
    shownTicks += static_cast<double>(counter.ticks);

    indicatorWindow.hide();
    mainWindow.showMinimized();
    if (!runEventsUntil([&] { return !mainWindow.isExposed(); }, 5000)) {
      state.SkipWithError("the window manager did not minimise the window");
      return;
    }
    runEventsFor(300);
    counter.reset();
    runEventsFor(kStretchMilliseconds);
    hiddenFrames += static_cast<double>(counter.frames);
    hiddenTicks += static_cast<double>(counter.ticks);
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["frames_shown"] = shownFrames / runs;
  state.counters["frames_hidden"] = hiddenFrames / runs;
  state.counters["ticks_shown"] = shownTicks / runs;
  state.counters["ticks_hidden"] = hiddenTicks / runs;
  state.counters["hidden_per_shown"] =
      shownFrames + shownTicks > 0 ? (hiddenFrames + hiddenTicks) / (shownFrames + shownTicks) : 0;
}
BENCHMARK(BM_HiddenWindowsDrawNothing)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
