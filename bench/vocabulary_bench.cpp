#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/asr/vocabulary/ctc_dp_algorithm.h"

namespace {

using corvane::CtcDPAlgorithm::LogProbRows;

constexpr int kFrames = 188;  // one 15 s model window
constexpr int kValues = 1025;
constexpr int kBlank = 1024;

LogProbRows randomRows() {
  std::mt19937 random(3);
  std::uniform_real_distribution<float> logProb(-12, 0);
  LogProbRows rows(kFrames, std::vector<float>(kValues));
  for (auto& row : rows) {
    for (float& x : row) x = logProb(random);
  }
  return rows;
}

std::vector<int> keywordOf(int length) {
  std::vector<int> keyword;
  for (int i = 0; i < length; ++i) keyword.push_back((i * 37) % kBlank);
  return keyword;
}

// The alignment of one keyword: (T + 1) × (2N + 1) cells per call.
void BM_AlignmentTables(benchmark::State& state) {
  const LogProbRows rows = randomRows();
  const std::vector<int> keyword = keywordOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(corvane::CtcDPAlgorithm::alignmentTables(rows, keyword, kBlank));
  }
  state.counters["cells"] =
      benchmark::Counter(static_cast<double>((kFrames + 1) * (2 * keyword.size() + 1)),
                         benchmark::Counter::kIsIterationInvariantRate);
}

// The floor to compare with: one plain pass that reads the same emissions into a table of the
// same size, with a max and an add per cell.
void BM_PlainPassOverTheSameCells(benchmark::State& state) {
  const LogProbRows rows = randomRows();
  const std::vector<int> keyword = keywordOf(static_cast<int>(state.range(0)));
  const std::size_t states = 2 * keyword.size() + 1;
  for (auto _ : state) {
    std::vector<float> table((kFrames + 1) * states, 0.0f);
    for (std::size_t t = 1; t <= kFrames; ++t) {
      const auto& row = rows[t - 1];
      for (std::size_t s = 1; s < states; ++s) {
        const float e = s % 2 == 1 ? row[static_cast<std::size_t>(keyword[s / 2])] : row[kBlank];
        table[t * states + s] =
            e + std::max(table[(t - 1) * states + s], table[(t - 1) * states + s - 1]);
      }
    }
    benchmark::DoNotOptimize(table.data());
  }
  state.counters["cells"] = benchmark::Counter(static_cast<double>((kFrames + 1) * states),
                                               benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_AlignmentTables)->Arg(3)->Arg(10);
BENCHMARK(BM_PlainPassOverTheSameCells)->Arg(3)->Arg(10);

}  // namespace
