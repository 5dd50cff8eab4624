// Kokoro's host work around its seven stage models. One legacy run of 512 tokens and 2000
// frames on instant scripted stages (their outputs made once, at the sizes the real stages
// hand on) against one memcpy of every byte the stages exchange, with the heap allocations of
// a run counted (a few per stage, none per token or frame). Every output is copied densely once
// before it is fed on, so the goal is a small multiple of the memcpy; the half-to-float
// conversion of the vocoder's 5.3 million values is most of what a run costs above it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "bench/counting_allocator.h"
#include "engine/tts/kokoro/kokoro_ane_synthesizer.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_model_configuration.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/testing/scripted_model.h"

namespace {

using corvane::KokoroAneStage;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;

constexpr std::int64_t kTokens = 512;
constexpr std::int64_t kFrames = 2000;
// Audio at 24 kHz, 600 samples a frame; the harmonic source as 11 magnitude and 11 phase bins
// at the vocoder's two resolutions.
constexpr std::int64_t kSamples = kFrames * 600;

std::shared_ptr<MLMultiArray> half(std::vector<std::int64_t> shape) {
  return MLMultiArray::create(std::move(shape), MLMultiArrayDataType::float16, 0.25);
}
std::shared_ptr<MLMultiArray> single(std::vector<std::int64_t> shape) {
  return MLMultiArray::create(std::move(shape), MLMultiArrayDataType::float32, 0.25);
}

// 464 tokens of 4 frames and 48 of 3: 2000 frames.
std::shared_ptr<MLMultiArray> durations() {
  auto duration = single({1, kTokens});
  for (std::int64_t token = 0; token < kTokens; ++token) {
    duration->setValue(token, token < 464 ? 4.0 : 3.0);
  }
  return duration;
}

class ScriptedKokoroStages {
 public:
  ScriptedKokoroStages() {
    const std::map<KokoroAneStage, ScriptedOutputs> outputs{
        {KokoroAneStage::albert, {{"bert_dur", half({1, kTokens, 768})}}},
        {KokoroAneStage::postAlbert,
         {{"duration", durations()},
          {"d", half({1, kTokens, 640})},
          {"t_en", half({1, 512, kTokens})}}},
        {KokoroAneStage::alignment,
         {{"en", half({1, 640, kFrames})}, {"asr", half({1, 512, kFrames})}}},
        {KokoroAneStage::prosody, {{"F0", half({1, 2 * kFrames})}, {"N", half({1, 2 * kFrames})}}},
        {KokoroAneStage::noise,
         {{"x_source_0", half({1, 22, 20 * kFrames})},
          {"x_source_1", half({1, 22, kSamples / 5 + 1})}}},
        {KokoroAneStage::vocoder, {{"x_pre", half({1, 22, kSamples / 5 + 1})}}},
        {KokoroAneStage::tail, {{"audio", single({1, kSamples})}}},
    };
    for (const auto& [stage, stageOutputs] : outputs) {
      for (const auto& [name, array] : stageOutputs) exchangedBytes_ += array->storageByteCount();
      const std::filesystem::path url =
          "/nonexistent/kokoro-bench/" + std::to_string(static_cast<int>(stage));
      scripts_.push_back(std::make_unique<ScriptedModel>(
          url, platform::ml::MLModelDescription{},
          [stageOutputs](const auto&, auto*) { return stageOutputs; }));
      models_[stage] = platform::ml::MLModel::load(url, platform::ml::MLModelConfiguration{});
    }
  }

  corvane::KokoroAneStageModels models() const {
    return [this](KokoroAneStage stage) { return models_.at(stage); };
  }
  std::size_t exchangedBytes() const { return exchangedBytes_; }

 private:
  std::vector<std::unique_ptr<ScriptedModel>> scripts_;
  std::map<KokoroAneStage, std::shared_ptr<platform::ml::MLModel>> models_;
  std::size_t exchangedBytes_ = 0;
};

void legacyRun(benchmark::State& state) {
  const ScriptedKokoroStages stages;
  const auto models = stages.models();
  const std::vector<std::int32_t> ids(kTokens, 7);
  const std::vector<float> style(128, 0.1F);
  std::int64_t allocations = 0;
  for (auto _ : state) {
    const std::int64_t before = allocationCount();
    auto result = corvane::KokoroAneSynthesizer::synthesize(ids, style, style, 1.0F, models);
    allocations += allocationCount() - before;
    benchmark::DoNotOptimize(result.samples.data());
  }
  state.counters["allocations_per_run"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  state.counters["exchanged_MB"] = static_cast<double>(stages.exchangedBytes()) / 1e6;
}
BENCHMARK(legacyRun)->Unit(benchmark::kMillisecond);

void copyExchangedBytesOnce(benchmark::State& state) {
  const ScriptedKokoroStages stages;
  const std::vector<std::byte> source(stages.exchangedBytes(), std::byte{1});
  std::vector<std::byte> destination(source.size());
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), source.size());
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(copyExchangedBytesOnce)->Unit(benchmark::kMillisecond);

}  // namespace
