#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/common/transcription_language_hint.h"
#include "app/text/text_cleanup_manager.h"
#include "app/text/text_cleanup_steps.h"
#include "bench/text_growth.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/temporary_folder.h"

namespace {

using sayl::TextCleanupManager;

constexpr int kWords = 1000;
constexpr int kRules = 50;

// A dictation of ordinary words with fillers, loanwords and spelling variants mixed in.
std::string dictation(int words) {
  static const std::vector<std::string> pieces{
      "um",     "so",       "I",   "think",   "the",       "color",    "of",    "the",
      "cafe",   "is,",      "uh,", "you",     "know,",     "really",   "nice.", "we",
      "should", "organize", "a",   "meeting", "basically", "tomorrow", "at",    "the",
      "center", "with",     "gpt", "and",     "brb."};
  std::string text;
  for (int index = 0; index < words; ++index) {
    if (index > 0) text += ' ';
    text += pieces[static_cast<std::size_t>(index) % pieces.size()];
  }
  return text;
}

// A manager with the built-in rules and custom rules up to `kRules`, a few remappings and
// snippets, British spelling, in a store of its own.
class Fixture {
 public:
  Fixture() {
    defaults_ = std::make_unique<platform::store::UserDefaults>(directory_ / "defaults.json");
    hint_.setModelIsMultilingual(false);
    manager_ = std::make_unique<TextCleanupManager>(*defaults_, hint_);
    for (int index = static_cast<int>(manager_->rules().size()); index < kRules; ++index) {
      manager_->addCustomRule("\\bfiller" + std::to_string(index) + "\\b");
    }
    manager_->addRemapping("gpt", "GPT");
    manager_->addRemapping("new york", "New York");
    manager_->upsertSnippet(sayl::Snippet{platform::Uuid::random(), true, "brb", "be right back."});
    manager_->setSpellingVariant(sayl::SpellingVariant::british);
  }

  const TextCleanupManager& manager() const { return *manager_; }

 private:
  platform::testing::TemporaryFolder directory_;
  std::unique_ptr<platform::store::UserDefaults> defaults_;
  sayl::TranscriptionLanguageHint hint_;
  std::unique_ptr<TextCleanupManager> manager_;
};

void BM_CleanTranscript(benchmark::State& state) {
  const Fixture fixture;
  const std::string text = dictation(kWords);
  for (auto _ : state) {
    benchmark::DoNotOptimize(fixture.manager().cleanTranscript(text, std::string("en")));
  }
  state.counters["words_per_second"] =
      benchmark::Counter(static_cast<double>(kWords) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CleanTranscript)->Unit(benchmark::kMillisecond)->UseRealTime();

// Live typing cleans each piece as it is typed: a few words at a time.
void BM_CleanLiveTextPerPiece(benchmark::State& state) {
  const Fixture fixture;
  constexpr int kPieceWords = 3;
  const std::string piece = " " + dictation(kPieceWords);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        fixture.manager().cleanLiveText(piece, false, true, std::string("en")));
  }
  state.counters["words_per_second"] =
      benchmark::Counter(static_cast<double>(kPieceWords) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CleanLiveTextPerPiece)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Dictated sentences, each starting in lower case as the recognizer writes them.
constexpr std::string_view kDictatedSentences =
    "so i think the color of the cafe is really nice. we should organize a meeting "
    "tomorrow at the center. did you see it? the iphone was on the table! ";

void BM_CapitalizeSentencesGrowth(benchmark::State& state) {
  bench::reportTimePerKilobyte(state, kDictatedSentences, [](const std::string& text) {
    return sayl::capitalizeSentences(text);
  });
}
BENCHMARK(BM_CapitalizeSentencesGrowth)->Apply(bench::growthSizes)->Unit(benchmark::kMillisecond);

// The whole cleanup at the end of a dictation, and again where the main window or History shows
// the entry.
void BM_CleanTranscriptGrowth(benchmark::State& state) {
  const Fixture fixture;
  bench::reportTimePerKilobyte(state, kDictatedSentences, [&](const std::string& text) {
    return fixture.manager().cleanTranscript(text, std::string("en"));
  });
}
BENCHMARK(BM_CleanTranscriptGrowth)->Apply(bench::growthSizes)->Unit(benchmark::kMillisecond);

// The cleanup of a long note beside busy loops.
void BM_CleanTranscriptBusyMachine(benchmark::State& state) {
  const Fixture fixture;
  bench::reportBusyOverIdleOnText(state, kDictatedSentences, 30, [&](const std::string& text) {
    return fixture.manager().cleanTranscript(text, std::string("en"));
  });
}
BENCHMARK(BM_CleanTranscriptBusyMachine)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
