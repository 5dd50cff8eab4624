#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/common/transcription_language_hint.h"
#include "app/history/cloud_settings_sync.h"
#include "app/text/text_cleanup_manager.h"
#include "app/text/text_rules_json.h"
#include "app/ui/settings/text/pattern_preview.h"
#include "app/ui/settings/text/text_cleanup_settings_view_model.h"
#include "platform/files/atomic_file.h"
#include "platform/store/key_value_store.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/temporary_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds per call of `work`, over enough calls to span a few milliseconds.
template <typename Work>
double secondsPerCall(Work&& work) {
  constexpr int kCalls = 200;
  const auto start = Clock::now();
  for (int i = 0; i < kCalls; ++i) work();
  return std::chrono::duration<double>(Clock::now() - start).count() / kCalls;
}

// A manager with its built-in rules and sync switched on, in a store of its own.
class TextServices {
 public:
  TextServices()
      : defaults_(folder_ / "defaults.json"),
        manager_(defaults_, hint_),
        store_(folder_ / "shared"),
        sync_(manager_, store_, defaults_) {
    sync_.start();
  }

  sayl::TextCleanupManager& manager() { return manager_; }
  sayl::CloudSettingsSync& sync() { return sync_; }
  const platform::testing::TemporaryFolder& folder() const { return folder_; }

 private:
  platform::testing::TemporaryFolder folder_;
  platform::store::UserDefaults defaults_;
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
  TextServices services;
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

constexpr int kRemappings = 500;

// One keystroke in a remapping's field with 500 remappings stored: the manager saves the whole
// list and the sync writes its document. The counter relates it to encoding and writing that
// JSON once.
void BM_RemappingKeystrokeWith500Remappings(benchmark::State& state) {
  TextServices services;
  std::vector<sayl::WordRemapping> remappings;
  for (int i = 0; i < kRemappings; ++i) {
    remappings.push_back({platform::Uuid::random(), true, "phrase number " + std::to_string(i),
                          "Replacement " + std::to_string(i)});
  }
  services.manager().setRemappings(remappings);
  services.manager().saveRemappings();
  sayl::TextCleanupSettingsViewModel page;
  page.setServices(&services.manager(), &services.sync());
  const QString id = QString::fromStdString(remappings.front().id.uuidString());

  const auto jsonPath = services.folder() / "remappings.json";
  const double writeOnce = secondsPerCall([&] {
    platform::files::writeFileAtomically(
        jsonPath, sayl::encodeWordRemappings(services.manager().remappings()));
  });

  QString typed;
  std::size_t keystrokes = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    // A word of up to 24 letters, typed again and again, keeps the document's size steady.
    if (typed.size() == 24) typed.clear();
    typed += QChar(u'a' + static_cast<char16_t>(keystrokes % 26));
    page.updateRemapping(id, true, typed, QStringLiteral("Sayl"));
    ++keystrokes;
  }
  const double perKeystroke =
      std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(keystrokes);
  state.counters["ratio_to_one_json_write"] = perKeystroke / writeOnce;
}
BENCHMARK(BM_RemappingKeystrokeWith500Remappings)->Unit(benchmark::kMillisecond);

}  // namespace

// The settings sync's store watches its folder through Qt, which wants an application object.
int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
