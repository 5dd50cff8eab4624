// One hour of 16 kHz audio through the segmentation-and-embedding diarizer on scripted models
// that answer at once, so what is timed is the diarizer's own work: chunking, model inputs,
// masks, speaker matching and segments. "outside_models_percent" is the time outside the two
// models as a share of the audio's duration (goal: below 0.5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/diarization/diarizer_manager.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"

namespace {

using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::inputArray;
using platform::ml::testing::multiArrayFeature;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;

constexpr std::int64_t managerBenchFrames = 589;
constexpr std::int64_t managerBenchWindow = 160000;
constexpr double managerBenchSeconds = 3600.0;

// Two voices in every chunk, the first over its first two thirds, the second over its last
// half; the embedding of a mask points along the axis of the voice it covers first.
class InstantModels {
 public:
  InstantModels() {
    auto scores = MLMultiArray::create({1, managerBenchFrames, 7}, MLMultiArrayDataType::float32);
    for (std::int64_t f = 0; f < managerBenchFrames; ++f) {
      const bool first = f < 2 * managerBenchFrames / 3, second = f >= managerBenchFrames / 2;
      const std::int64_t index[] = {0, f, first && second ? 4 : first ? 1 : 2};
      scores->setValue(index, 1.0);
    }
    MLModelDescription segmentation;
    segmentation.inputDescriptions = {
        multiArrayFeature("audio", {1, 1, managerBenchWindow}, MLMultiArrayDataType::float32)};
    segmentation.outputDescriptions = {
        multiArrayFeature("segments", {1, managerBenchFrames, 7}, MLMultiArrayDataType::float32)};
    segmentation_ = std::make_unique<ScriptedModel>(
        folder_.path() / "segmentation.mlmodelc", segmentation, [this, scores](const auto&, auto*) {
          const auto start = std::chrono::steady_clock::now();
          ScriptedOutputs outputs{{"segments", scores}};
          modelSeconds_ += secondsSinceBenchStart(start);
          return outputs;
        });

    std::shared_ptr<MLMultiArray> axes[2];
    for (int voice = 0; voice < 2; ++voice) {
      axes[voice] = MLMultiArray::create({1, 256}, MLMultiArrayDataType::float32);
      axes[voice]->setValue(voice, 1.0);
    }
    MLModelDescription embedding;
    embedding.inputDescriptions = {
        multiArrayFeature("waveform", {3, managerBenchWindow}, MLMultiArrayDataType::float32),
        multiArrayFeature("mask", {3, managerBenchFrames}, MLMultiArrayDataType::float32)};
    embedding_ = std::make_unique<ScriptedModel>(
        folder_.path() / "embedding.mlmodelc", embedding,
        [this, first = axes[0], second = axes[1]](const auto& input, auto*) {
          const auto start = std::chrono::steady_clock::now();
          const std::int64_t frameZero[] = {0, 0};
          const bool coversFirst = inputArray(input, "mask").value(frameZero) > 0.5;
          ScriptedOutputs outputs{{"embedding", coversFirst ? first : second}};
          modelSeconds_ += secondsSinceBenchStart(start);
          return outputs;
        });
    models_.segmentationModel =
        platform::ml::MLModel::load(folder_.path() / "segmentation.mlmodelc");
    models_.embeddingModel = platform::ml::MLModel::load(folder_.path() / "embedding.mlmodelc");
  }

  const corvane::DiarizerModels& models() const { return models_; }
  double modelSeconds() const { return modelSeconds_; }
  void resetModelSeconds() { modelSeconds_ = 0.0; }

 private:
  static double secondsSinceBenchStart(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  platform::testing::TemporaryFolder folder_;
  std::unique_ptr<ScriptedModel> segmentation_, embedding_;
  corvane::DiarizerModels models_;
  double modelSeconds_ = 0.0;
};

void BM_DiarizerManagerHourOnInstantModels(benchmark::State& state) {
  InstantModels models;
  // Any audio serves: the scripted models do not listen, and the diarizer looks at the samples
  // only to copy them into the model inputs.
  const std::vector<float> samples(static_cast<std::size_t>(managerBenchSeconds * 16000), 0.1f);
  double best = 1e9;
  std::size_t segments = 0;
  for (auto _ : state) {
    corvane::DiarizerManager manager;
    manager.initialize(models.models());
    models.resetModelSeconds();
    const auto start = std::chrono::steady_clock::now();
    const corvane::DiarizationResult result = manager.performCompleteDiarization(samples);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    best = std::min(best, elapsed.count() - models.modelSeconds());
    segments = result.segments.size();
  }
  state.counters["outside_models_percent"] = 100.0 * best / managerBenchSeconds;
  state.counters["segments"] = static_cast<double>(segments);
}
BENCHMARK(BM_DiarizerManagerHourOnInstantModels)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
