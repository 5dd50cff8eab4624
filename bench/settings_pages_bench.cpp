#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/transcription_language_hint.h"
#include "app/history/cloud_settings_sync.h"
#include "app/settings/settings_manager.h"
#include "app/text/text_cleanup_manager.h"
#include "app/ui/settings/general/general_settings_view_model.h"
#include "app/ui/settings/text/pattern_preview.h"
#include "app/ui/settings/text/text_cleanup_settings_view_model.h"
#include "app/ui/ui_types.h"
#include "platform/store/key_value_store.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/temporary_folder.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::store::UserDefaults;

// Seconds per call of `work`, over enough calls to span a few milliseconds.
template <typename Work>
double secondsPerCall(Work&& work) {
  constexpr int kCalls = 200;
  const auto start = Clock::now();
  for (int i = 0; i < kCalls; ++i) work();
  return std::chrono::duration<double>(Clock::now() - start).count() / kCalls;
}

// How the settings reach the disk: as the application has them (the settings file and the
// synced documents written behind their changes), or written through within every change, for
// comparison.
enum class Writes { behind, through };

std::optional<platform::store::WriteBehind> writeBehindFor(Writes writes) {
  if (writes == Writes::through) return std::nullopt;
  return platform::store::standardWriteBehind();
}

// The text settings with their built-in rules and sync switched on, in a folder of their own.
class TextServices {
 public:
  explicit TextServices(Writes writes)
      : defaults_(folder_ / "defaults.json", writeBehindFor(writes)),
        manager_(defaults_, hint_),
        store_(folder_ / "shared", writeBehindFor(writes)),
        sync_(manager_, store_, defaults_, sayl::systemDate) {
    sync_.start();
  }

  UserDefaults& defaults() { return defaults_; }
  platform::store::KeyValueStore& store() { return store_; }
  sayl::TextCleanupManager& manager() { return manager_; }
  sayl::CloudSettingsSync& sync() { return sync_; }

 private:
  platform::testing::TemporaryFolder folder_;
  UserDefaults defaults_;
  sayl::TranscriptionLanguageHint hint_{[] { return std::string("en"); }};
  sayl::TextCleanupManager manager_;
  platform::store::KeyValueStore store_;
  sayl::CloudSettingsSync sync_;
};

// The pattern a user types one character at a time. Each keystroke's pattern is made unique with
// a regex comment, so neither the fresh validity check nor the preview's cache is ever warm, as
// for a pattern typed for the first time.
const std::string kTypedPattern = R"(\b(um|uh|er),?\s*)";

std::string keystrokePattern(std::size_t keystroke) {
  const std::size_t length = 1 + keystroke % kTypedPattern.size();
  return kTypedPattern.substr(0, length) + "(?#" + std::to_string(keystroke) + ")";
}

// One keystroke in the pattern sheet: the validity check and the preview of the sample. The
// counter relates it to cleaning the same sample once as a finished transcript.
void BM_PatternSheetKeystroke(benchmark::State& state) {
  TextServices services(Writes::behind);
  const std::string sample(sayl::kPatternSheetSample);
  const double cleanOnce = secondsPerCall([&] {
    benchmark::DoNotOptimize(services.manager().cleanTranscript(sample, std::string("en")));
  });
  std::size_t keystroke = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    const std::string pattern = keystrokePattern(keystroke++);
    benchmark::DoNotOptimize(sayl::isValidCleanupPattern(pattern));
    benchmark::DoNotOptimize(sayl::patternPreview(pattern, sample));
  }
  const double perKeystroke =
      std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(keystroke);
  state.counters["ratio_to_clean_transcript"] = perKeystroke / cleanOnce;
}
BENCHMARK(BM_PatternSheetKeystroke)->Unit(benchmark::kMicrosecond);

void storeRemappings(TextServices& services, int count) {
  std::vector<sayl::WordRemapping> remappings;
  for (int i = 0; i < count; ++i) {
    remappings.push_back({platform::Uuid::random(), true, "phrase number " + std::to_string(i),
                          "Replacement " + std::to_string(i)});
  }
  services.manager().setRemappings(remappings);
  services.manager().saveRemappings();
  services.sync().writeNow();
}

// The main thread's share of a run of keystrokes: each keystroke's call and what it queued for
// the main thread. The settings file and the synced documents written behind their changes are
// written on threads of their own.
template <typename Keystroke>
void typeInto(benchmark::State& state, Keystroke keystroke) {
  std::size_t keystrokes = 0;
  for (auto _ : state) {
    keystroke(keystrokes++);
    QCoreApplication::processEvents();
  }
}

// One keystroke in a remapping's match field with `range(0)` remappings stored: the page's call,
// the manager's save of the whole list and the sync's push of its document, each written as
// `range(1)` says (Writes).
void BM_RemappingFieldKeystroke(benchmark::State& state) {
  TextServices services(static_cast<Writes>(state.range(1)));
  storeRemappings(services, static_cast<int>(state.range(0)));
  sayl::TextCleanupSettingsViewModel page;
  page.setServices(&services.manager(), &services.sync());
  const QString id = page.remappingIds().front();
  QString typed;
  typeInto(state, [&](std::size_t keystroke) {
    // A word of up to 24 letters, typed again and again, keeps the document's size steady.
    if (typed.size() == 24) typed.clear();
    typed += QChar(u'a' + static_cast<char16_t>(keystroke % 26));
    page.updateRemapping(id, true, typed, QStringLiteral("Sayl"));
  });
}
BENCHMARK(BM_RemappingFieldKeystroke)
    ->ArgNames({"remappings", "written_through"})
    ->ArgsProduct({{1, 500}, {static_cast<int>(Writes::behind), static_cast<int>(Writes::through)}})
    ->Unit(benchmark::kMicrosecond);

QQuickItem* findItem(QQuickItem* item, const QString& name) {
  for (QQuickItem* child : item->childItems()) {
    if (child->objectName() == name) return child;
    if (QQuickItem* found = findItem(child, name)) return found;
  }
  return nullptr;
}

// The same keystroke typed into the first row's match field of the page as QML draws it
// (offscreen), with `range(0)` remappings stored, each in a row of its own: the view's work
// besides the page's and the stores'.
void BM_RemappingFieldKeystrokeOnThePage(benchmark::State& state) {
  TextServices services(Writes::behind);
  storeRemappings(services, static_cast<int>(state.range(0)));
  QQmlEngine engine;
  QQuickWindow window;
  window.resize(580, 1400);
  QQmlComponent component(
      &engine, QUrl(QStringLiteral("qrc:/ui/settings/text/TextCleanupSettingsView.qml")));
  QQmlContext context(engine.rootContext());
  context.setContextProperty(QStringLiteral("textCleanupManager"), &services.manager());
  context.setContextProperty(QStringLiteral("cloudSync"), &services.sync());
  std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem*>(component.create(&context)));
  if (!view) {
    state.SkipWithError(component.errorString().toStdString().c_str());
    return;
  }
  view->setParentItem(window.contentItem());
  window.show();
  QCoreApplication::processEvents();
  QQuickItem* field = findItem(view.get(), QStringLiteral("remappingMatch"));
  if (!field) {
    state.SkipWithError("no remapping row");
    return;
  }
  field->forceActiveFocus();
  std::size_t keystrokes = 0;
  for (auto _ : state) {
    // A word of up to 24 letters, typed again and again, keeps the document's size steady.
    if (++keystrokes % 24 == 0) QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&window, static_cast<char>('a' + keystrokes % 26));
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_RemappingFieldKeystrokeOnThePage)
    ->ArgName("remappings")
    ->Arg(1)
    ->Arg(100)
    ->Arg(500)
    ->Unit(benchmark::kMicrosecond);

// The writes of the synced document that a keystroke in the match field comes to, with
// `range(0)` remappings stored: on the writer's thread as the application has them, timed here on
// this one.
void BM_RemappingDocumentWrite(benchmark::State& state) {
  TextServices services(Writes::behind);
  storeRemappings(services, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    services.manager().saveRemappings();
    state.ResumeTiming();
    services.store().flush();
  }
}
BENCHMARK(BM_RemappingDocumentWrite)
    ->ArgName("remappings")
    ->Arg(1)
    ->Arg(500)
    ->Unit(benchmark::kMicrosecond);

// One step of a drag of the General page's volume slider, written as `range(0)` says (Writes).
void BM_VolumeSliderStep(benchmark::State& state) {
  platform::testing::TemporaryFolder folder;
  UserDefaults defaults(folder / "defaults.json",
                        writeBehindFor(static_cast<Writes>(state.range(0))));
  sayl::SettingsManager settings(defaults);
  sayl::GeneralSettingsViewModel page;
  sayl::GeneralSettingsServices services;
  services.settings = &settings;
  page.setServices(std::move(services));
  typeInto(state, [&](std::size_t step) {
    page.setSoundEffectsVolume(static_cast<double>(step % 100) / 100.0);
  });
}
BENCHMARK(BM_VolumeSliderStep)
    ->ArgName("written_through")
    ->Arg(static_cast<int>(Writes::behind))
    ->Arg(static_cast<int>(Writes::through))
    ->Unit(benchmark::kMicrosecond);

}  // namespace

// The settings sync's store watches its folder through Qt, which wants an application object;
// the page draws offscreen.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  sayl::registerUiTypes();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
