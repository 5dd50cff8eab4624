// One decoding step outside the model: the logits filters and the sampler over a full Whisper
// vocabulary, against one plain log-sum-exp pass over the same logits (the least any step must
// do). The goal is a step within three passes, with no heap allocation besides the grown lists.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "bench/counting_allocator.h"
#include "platform/ml/ml_multi_array.h"
#include "whisper/decoding/logits_filters.h"
#include "whisper/decoding/token_sampler.h"

namespace {

constexpr std::int64_t kVocabulary = 51865;

std::shared_ptr<platform::ml::MLMultiArray> randomLogits() {
  auto logits = platform::ml::MLMultiArray::create({1, 1, kVocabulary},
                                                   platform::ml::MLMultiArrayDataType::float32);
  std::mt19937 random(7);
  std::normal_distribution<float> normal(0.0f, 3.0f);
  for (std::int64_t i = 0; i < kVocabulary; ++i) logits->data<float>()[i] = normal(random);
  return logits;
}

void BM_LogSumExpPass(benchmark::State& state) {
  const auto logits = randomLogits();
  const float* data = logits->data<float>();
  for (auto _ : state) {
    float maximum = data[0];
    for (std::int64_t i = 1; i < kVocabulary; ++i) maximum = std::max(maximum, data[i]);
    double sum = 0;
    for (std::int64_t i = 0; i < kVocabulary; ++i) sum += std::exp(double(data[i]) - maximum);
    benchmark::DoNotOptimize(maximum + std::log(sum));
  }
}
BENCHMARK(BM_LogSumExpPass);

void BM_DecodingStep(benchmark::State& state) {
  const auto original = randomLogits();
  auto logits = randomLogits();
  const larkspur::SpecialTokens special;
  const larkspur::SuppressTokensFilter suppress({1, 2, 7, 8, 9, 12, 43, 47});
  const larkspur::TimestampRulesFilter timestamps(special, 3, std::nullopt, true);
  larkspur::GreedyTokenSampler sampler(0.0f, special.endToken, larkspur::DecodingOptions{}, 1);
  std::vector<std::int64_t> tokens = {special.startOfTranscriptToken, special.englishToken,
                                      special.transcribeToken,        440,
                                      special.timeTokenBegin + 3,     1000};
  tokens.reserve(1024);
  std::vector<float> logProbs = {0, 0, 0, -0.5f, -0.2f, -0.1f};
  std::int64_t allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::copy_n(original->data<float>(), kVocabulary, logits->data<float>());
    state.ResumeTiming();
    const std::int64_t before = allocationCount();
    suppress.filterLogits(*logits, tokens);
    timestamps.filterLogits(*logits, tokens);
    const auto drawn = sampler.sample(*logits);
    allocations += allocationCount() - before;
    benchmark::DoNotOptimize(drawn);
  }
  state.counters["allocations_per_step"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DecodingStep);

}  // namespace
