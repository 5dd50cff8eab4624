// The history list over 10,000 stored entries: what a change of filter, the date sections and one
// keystroke of the search cost, each also as a multiple of reading the store (`fetchAll`) measured
// in the same run, since the list can never be quicker than reading what it shows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/history/history_container.h"
#include "app/history/transcription_entry.h"
#include "app/text/text_cleanup_manager.h"
#include "app/ui/history/date_groups.h"
#include "app/ui/history/history_sections.h"
#include "app/ui/history/history_services.h"
#include "app/ui/history/history_view_model.h"
#include "platform/clock/virtual_clock.h"
#include "platform/desktop/testing/fake_pasteboard.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/temporary_folder.h"

namespace {

constexpr int kEntries = 10000;
constexpr double kBenchNow = 1781647200;  // 2026-06-16 22:00 UTC

using Clock = std::chrono::steady_clock;

// A history of dictations and notes, one every 37 minutes back from now, every ninth starred,
// texts of ordinary length with a rare word in one entry of fifty.
class HistoryBenchStore {
 public:
  HistoryBenchStore()
      : defaults_(folder_.path() / "defaults.json"),
        cleanup_(defaults_),
        container_(sayl::HistoryContainer::openFile(folder_.path() / "store")) {
    static const char* const kTexts[] = {
        "send the quarterly numbers to Dana before the review on Thursday",
        "remember to book the train for the conference and ask about the hotel",
        "the draft reads well but the second section needs a shorter opening",
        "call the plumber about the kitchen sink and the dripping tap upstairs",
    };
    for (int index = 0; index < kEntries; ++index) {
      sayl::TranscriptionEntryValues values;
      values.id = platform::Uuid::random();
      values.text = std::string(kTexts[index % 4]) + (index % 50 == 0 ? " zeppelin" : "");
      values.createdAt = sayl::dateFromSecondsSince1970(kBenchNow - 37.0 * 60 * index);
      values.duration = 8;
      values.modelName = "model-a";
      values.modelProvider = "corvane";
      values.sourceMode = index % 3 == 0 ? "note" : "dictation";
      values.isStarred = index % 9 == 0;
      values.language = "en";
      container_->mainContext().insert(
          std::make_shared<sayl::TranscriptionEntry>(std::move(values)));
    }
    container_->mainContext().save();
  }

  sayl::HistoryContext& context() { return container_->mainContext(); }

  sayl::HistoryServices services() {
    sayl::HistoryServices services;
    services.context = &context();
    services.cleanup = &cleanup_;
    services.pasteboard = &pasteboard_;
    services.clock = &clock_;
    services.now = [] { return sayl::dateFromSecondsSince1970(kBenchNow); };
    services.zoneId = "Europe/Berlin";
    services.localeId = "en_US";
    return services;
  }

 private:
  platform::testing::TemporaryFolder folder_;
  platform::store::UserDefaults defaults_;
  sayl::TextCleanupManager cleanup_;
  std::unique_ptr<sayl::HistoryContainer> container_;
  platform::desktop::testing::FakePasteboard pasteboard_;
  platform::clock::VirtualClock clock_;
};

HistoryBenchStore& benchStore() {
  static HistoryBenchStore store;
  return store;
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The median time of reading every entry, the yardstick of the ratios.
double fetchAllSeconds() {
  static const double seconds = [] {
    std::vector<double> times;
    for (int run = 0; run < 9; ++run) {
      const auto start = Clock::now();
      benchmark::DoNotOptimize(
          benchStore().context().fetchAll(sayl::HistoryContext::Order::newestFirst));
      times.push_back(secondsSince(start));
    }
    std::nth_element(times.begin(), times.begin() + 4, times.end());
    return times[4];
  }();
  return seconds;
}

// What a list view asks of the model to draw its first screen: the rows' texts.
void readFirstScreen(const sayl::HistoryViewModel& model) {
  const int rows = std::min(model.rowCount(), 20);
  for (int row = 0; row < rows; ++row) {
    benchmark::DoNotOptimize(model.data(model.index(row), sayl::HistoryViewModel::DisplayTextRole));
  }
}

// Runs `step` each iteration and reports its time per call as a multiple of fetchAll.
template <typename Step>
void measureAgainstFetchAll(benchmark::State& state, Step step) {
  const double yardstick = fetchAllSeconds();
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    step();
    total += secondsSince(start);
  }
  state.counters["x_fetchAll"] = total / static_cast<double>(state.iterations()) / yardstick;
  state.counters["fetchAll_ms"] = yardstick * 1000;
}

void BM_HistoryFetchAll(benchmark::State& state) {
  measureAgainstFetchAll(state, [] {
    benchmark::DoNotOptimize(
        benchStore().context().fetchAll(sayl::HistoryContext::Order::newestFirst));
  });
}
BENCHMARK(BM_HistoryFetchAll)->Unit(benchmark::kMillisecond);

// The starred entries apart and the rest in date sections, on entries already read.
void BM_HistorySections(benchmark::State& state) {
  const auto entries = benchStore().context().fetchAll(sayl::HistoryContext::Order::newestFirst);
  const sayl::DateSectionRule rule(sayl::dateFromSecondsSince1970(kBenchNow), "Europe/Berlin");
  const sayl::HistoryFilter filter;
  measureAgainstFetchAll(
      state, [&] { benchmark::DoNotOptimize(sayl::filteredSections(entries, filter, rule)); });
}
BENCHMARK(BM_HistorySections)->Unit(benchmark::kMillisecond);

// Choosing a mode in the filter menu: the list is read, sorted into sections, and its first
// screen drawn afresh.
void BM_HistoryModeFilter(benchmark::State& state) {
  sayl::HistoryViewModel model;
  model.setServices(benchStore().services());
  bool notes = false;
  measureAgainstFetchAll(state, [&] {
    notes = !notes;
    model.setModeFilter(notes ? QStringLiteral("note") : QStringLiteral("all"));
    readFirstScreen(model);
  });
  state.counters["rows"] = model.rowCount();
}
BENCHMARK(BM_HistoryModeFilter)->Unit(benchmark::kMillisecond);

// One keystroke in the search field, adding or taking back the last letter of a rare word.
void BM_HistorySearchKeystroke(benchmark::State& state) {
  sayl::HistoryViewModel model;
  model.setServices(benchStore().services());
  bool whole = false;
  measureAgainstFetchAll(state, [&] {
    whole = !whole;
    model.setSearchText(whole ? QStringLiteral("zeppelin") : QStringLiteral("zeppeli"));
    readFirstScreen(model);
  });
  state.counters["rows"] = model.rowCount();
}
BENCHMARK(BM_HistorySearchKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
