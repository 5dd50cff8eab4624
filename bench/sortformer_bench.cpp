// Sortformer and LocalVQE work outside their models, on scripted models that answer at once.
//  - BM_SortformerChunkOverhead: one streamed chunk of 0.48 s (feature front end, state update,
//    timeline) into one caller-kept update; overhead_percent is the time outside the model as a
//    share of the chunk's audio (goal: below 1), allocations_per_chunk what a chunk allocates
//    after warm-up less the stand-in's own per prediction (a bare prediction with the steady
//    state's cache and FIFO, run alone; goal: 0), cache compressions included, with the
//    timeline's history bounded.
//  - BM_LocalVqeBlockOverhead: one 256-sample block of a live LocalVQE stream; overhead_percent
//    is the time outside the model against the block's 16 ms (goal: below 2).
//  - BM_OfflineSortformerHourOverhead: one hour through the offline Sortformer diarizer;
//    overhead_percent is the time outside the model against the hour (goal: below 0.5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "bench/counting_allocator.h"
#include "engine/diarization/sortformer/offline_sortformer_diarizer.h"
#include "engine/diarization/sortformer/sortformer_diarizer.h"
#include "engine/enhancement/local_vqe_stream.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"

namespace {

using Clock = std::chrono::steady_clock;
using corvane::SortformerConfig;
using platform::ml::MLFeatureProvider;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::inputArray;
using platform::ml::testing::multiArrayFeature;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;

// Seconds spent inside the scripted models' functions.
double modelSeconds = 0.0;

class ModelTimer {
 public:
  ModelTimer() : start_(Clock::now()) {}
  ~ModelTimer() { modelSeconds += std::chrono::duration<double>(Clock::now() - start_).count(); }

 private:
  Clock::time_point start_;
};

std::vector<float> tone(std::size_t count) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = 0.3f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 *
                                                    static_cast<double>(i) / 16000.0));
  }
  return samples;
}

MLModelDescription streamingSortformerDescription(const SortformerConfig& config) {
  MLModelDescription description;
  description.inputDescriptions = {
      multiArrayFeature("chunk", {1, config.chunkMelFrames(), 128}, MLMultiArrayDataType::float32),
      multiArrayFeature("chunk_lengths", {1}, MLMultiArrayDataType::int32),
      multiArrayFeature("spkcache", {1, config.spkcacheLen, 512}, MLMultiArrayDataType::float32),
      multiArrayFeature("spkcache_lengths", {1}, MLMultiArrayDataType::int32),
      multiArrayFeature("fifo", {1, config.fifoLen, 512}, MLMultiArrayDataType::float32),
      multiArrayFeature("fifo_lengths", {1}, MLMultiArrayDataType::int32)};
  return description;
}

void BM_SortformerChunkOverhead(benchmark::State& state) {
  const SortformerConfig& config = SortformerConfig::defaultConfig();
  platform::testing::TemporaryFolder folder;
  ScriptedModel scripted(
      folder / "main.mlmodelc", streamingSortformerDescription(config),
      [](const MLFeatureProvider& input, platform::ml::MLState*) {
        const ModelTimer timer;
        const auto rows = static_cast<std::int64_t>(inputArray(input, "spkcache_lengths").value(0) +
                                                    inputArray(input, "fifo_lengths").value(0));
        const std::int64_t frames =
            (static_cast<std::int64_t>(inputArray(input, "chunk_lengths").value(0)) + 7) / 8;
        auto preds = MLMultiArray::create({1, rows + frames, 4}, MLMultiArrayDataType::float32);
        auto embeddings = MLMultiArray::create({1, frames, 512}, MLMultiArrayDataType::float32);
        auto lengths = MLMultiArray::create({1}, MLMultiArrayDataType::int32);
        for (std::int64_t i = 0; i < preds->count(); ++i) preds->data<float>()[i] = (i % 5) * 0.2f;
        std::fill_n(embeddings->data<float>(), embeddings->count(), 0.1f);
        lengths->setValue(0, static_cast<double>(frames));
        return ScriptedOutputs{{"speaker_preds", preds},
                               {"chunk_pre_encoder_embs", embeddings},
                               {"chunk_pre_encoder_lengths", lengths}};
      });
  // The timeline's history grows with the session, by design: the predictions are bounded as a
  // live caller bounds them, and the segments, which the updates carry, are not stored, so that
  // what is counted is the chunk's own work.
  corvane::DiarizerTimelineConfig timeline = corvane::DiarizerTimelineConfig::sortformerDefault();
  timeline.maxStoredFrames = 63;  // the last five seconds
  timeline.storeSegments = false;
  corvane::SortformerDiarizer diarizer(config, timeline);
  diarizer.initialize(
      corvane::SortformerModels(config, platform::ml::MLModel::load(folder / "main.mlmodelc"), 0));
  const std::vector<float> chunk = tone(7680);  // 0.48 s, one core
  corvane::DiarizerTimelineUpdate update;
  // Warm-up: the FIFO and cache fill and the first compressions happen.
  for (int i = 0; i < 80; ++i) diarizer.processSamples(chunk, std::nullopt, update);
  // The stand-in alone, with the steady state's cache and FIFO: one bare prediction.
  const corvane::SortformerStreamingState steady = diarizer.state();
  const corvane::SortformerModels bare(config,
                                       platform::ml::MLModel::load(folder / "main.mlmodelc"), 0);
  corvane::SortformerModels::MainModelOutput bareOutput;
  const std::vector<float> features(
      static_cast<std::size_t>(config.chunkMelFrames() * config.melFeatures), 0.1f);
  const auto runBare = [&] {
    bare.runMainModel(features, config.chunkMelFrames(), steady.spkcache, steady.spkcacheLength,
                      steady.fifo, steady.fifoLength, bareOutput);
  };
  runBare();
  const std::int64_t bareBefore = allocationCount();
  runBare();
  const auto standIn = static_cast<double>(allocationCount() - bareBefore);
  double total = 0.0;
  std::int64_t chunks = 0;
  const int predictionsBefore = scripted.predictionCount();
  const std::int64_t allocationsBefore = allocationCount();
  modelSeconds = 0.0;
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(diarizer.processSamples(chunk, std::nullopt, update));
    total += std::chrono::duration<double>(Clock::now() - start).count();
    ++chunks;
  }
  // Read before the counters below, whose names are allocated.
  const auto allocations = static_cast<double>(allocationCount() - allocationsBefore);
  const auto predictions = static_cast<double>(scripted.predictionCount() - predictionsBefore);
  const double outside = (total - modelSeconds) / static_cast<double>(chunks);
  state.counters["overhead_percent"] = 100.0 * outside / 0.48;
  state.counters["allocations_per_chunk"] =
      (allocations - standIn * predictions) / static_cast<double>(chunks);
  state.counters["stand_in_allocations_per_call"] = standIn;
}
BENCHMARK(BM_SortformerChunkOverhead)->Iterations(400)->Unit(benchmark::kMicrosecond);

void BM_LocalVqeBlockOverhead(benchmark::State& state) {
  platform::testing::TemporaryFolder folder;
  MLModelDescription description;
  description.inputDescriptions = {
      multiArrayFeature("mic", {1, 256}, MLMultiArrayDataType::float32),
      multiArrayFeature("ref", {1, 256}, MLMultiArrayDataType::float32),
      multiArrayFeature("in_state", {1, 64}, MLMultiArrayDataType::float32)};
  description.outputDescriptions = {
      multiArrayFeature("enhanced", {1, 256}, MLMultiArrayDataType::float32),
      multiArrayFeature("out_state", {1, 64}, MLMultiArrayDataType::float32)};
  ScriptedModel scripted(
      folder / "vqe.mlmodelc", description,
      [](const MLFeatureProvider& input, platform::ml::MLState*) {
        const ModelTimer timer;
        return ScriptedOutputs{
            {"enhanced", platform::ml::testing::copyOfArray(inputArray(input, "mic"))},
            {"out_state", platform::ml::testing::copyOfArray(inputArray(input, "in_state"))}};
      });
  corvane::LocalVqeStream stream(platform::ml::MLModel::load(folder / "vqe.mlmodelc"), 256);
  const std::vector<float> block = tone(256);
  for (int i = 0; i < 10; ++i) stream.enhance(block, block);
  double total = 0.0;
  std::int64_t blocks = 0;
  modelSeconds = 0.0;
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(stream.enhance(block, block));
    total += std::chrono::duration<double>(Clock::now() - start).count();
    ++blocks;
  }
  state.counters["overhead_percent"] =
      100.0 * (total - modelSeconds) / static_cast<double>(blocks) / 0.016;
}
BENCHMARK(BM_LocalVqeBlockOverhead)->Iterations(400)->Unit(benchmark::kMicrosecond);

void BM_OfflineSortformerHourOverhead(benchmark::State& state) {
  platform::testing::TemporaryFolder folder;
  MLModelDescription description;
  description.inputDescriptions = {
      multiArrayFeature("mel", {1, 128, 3072}, MLMultiArrayDataType::float32),
      multiArrayFeature("mel_length", {1}, MLMultiArrayDataType::int32)};
  ScriptedModel scripted(
      folder / "offline.mlmodelc", description,
      [](const MLFeatureProvider&, platform::ml::MLState*) {
        const ModelTimer timer;
        auto preds = MLMultiArray::create({1, 384, 4}, MLMultiArrayDataType::float32);
        std::fill_n(preds->data<float>(), preds->count(), 0.7f);
        return ScriptedOutputs{{"speaker_preds", preds}};
      });
  corvane::OfflineSortformerDiarizer diarizer;
  diarizer.initialize(corvane::OfflineSortformerModels(
      corvane::OfflineSortformerConfig::offlineV2_1(),
      platform::ml::MLModel::load(folder / "offline.mlmodelc"), 0));
  const std::vector<float> hour = tone(16000 * 3600);
  for (auto _ : state) {
    modelSeconds = 0.0;
    const auto start = Clock::now();
    benchmark::DoNotOptimize(diarizer.processComplete(hour, std::nullopt));
    const double total = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["overhead_percent"] = 100.0 * (total - modelSeconds) / 3600.0;
  }
}
BENCHMARK(BM_OfflineSortformerHourOverhead)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
