// The word-timing warping over a full window (224 token rows, 1500 frames of half-precision
// weights) against one plain pass that reads as many cells and keeps a running minimum, the
// least a warping over them must do. The goal is a warping within two such passes.
#include <benchmark/benchmark.h>

#include <random>

#include "platform/ml/ml_multi_array.h"
#include "whisper/decoding/word_timestamps.h"

namespace {

constexpr std::int64_t kRows = 224;
constexpr std::int64_t kFrames = 1500;

std::shared_ptr<platform::ml::MLMultiArray> randomWeights() {
  auto weights = platform::ml::MLMultiArray::create({kRows, kFrames},
                                                    platform::ml::MLMultiArrayDataType::float16);
  std::mt19937 random(11);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  for (std::int64_t i = 0; i < weights->count(); ++i) weights->setValue(i, uniform(random));
  return weights;
}

void BM_PlainPassOverTheCells(benchmark::State& state) {
  const auto weights = randomWeights();
  std::vector<double> previous(kFrames + 1, 0.0);
  std::vector<double> current(kFrames + 1, 0.0);
  for (auto _ : state) {
    for (std::int64_t i = 0; i < kRows; ++i) {
      for (std::int64_t j = 0; j < kFrames; ++j) {
        const double x = weights->valueAtOffset(i * kFrames + j);
        current[j + 1] = std::min(previous[j], current[j]) - x;
      }
      std::swap(previous, current);
    }
    benchmark::DoNotOptimize(previous.back());
  }
}
BENCHMARK(BM_PlainPassOverTheCells);

void BM_WordTimingWarping(benchmark::State& state) {
  const auto weights = randomWeights();
  for (auto _ : state) benchmark::DoNotOptimize(larkspur::alignTokensToFrames(*weights));
}
BENCHMARK(BM_WordTimingWarping);

}  // namespace
