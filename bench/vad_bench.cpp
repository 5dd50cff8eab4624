#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/busy_machine.h"
#include "bench/counting_allocator.h"
#include "engine/foundation/testing/silero_model_files.h"
#include "engine/foundation/vad_manager.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"

namespace {

using corvane::VadManager;
using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLModel;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// A voiced-sounding chunk: a few harmonics of 150 Hz.
std::vector<float> toneChunk() {
  std::vector<float> chunk(VadManager::chunkSize);
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    const double t = static_cast<double>(i) / VadManager::sampleRate;
    chunk[i] =
        static_cast<float>(0.3 * std::sin(2 * M_PI * 150 * t) + 0.2 * std::sin(2 * M_PI * 300 * t) +
                           0.1 * std::sin(2 * M_PI * 450 * t));
  }
  return chunk;
}

std::shared_ptr<MLModel> loadSilero(benchmark::State& state) {
  if (!corvane::testing::sileroModelExists()) {
    state.SkipWithError(corvane::testing::sileroModelMissingReason().c_str());
    return nullptr;
  }
  return MLModel::load(corvane::testing::sileroModelFolder());
}

// The same model called directly with pre-made inputs and output arrays: what one chunk costs
// without the detector around it.
class BarePrediction {
 public:
  explicit BarePrediction(std::shared_ptr<MLModel> model)
      : model_(std::move(model)),
        input_(std::map<std::string, std::shared_ptr<MLMultiArray>>{
            {"audio_input", MLMultiArray::create({1, 4160}, MLMultiArrayDataType::float32)},
            {"hidden_state", MLMultiArray::create({1, 128}, MLMultiArrayDataType::float32)},
            {"cell_state", MLMultiArray::create({1, 128}, MLMultiArrayDataType::float32)}}) {
    options_.outputBackings["vad_output"] =
        MLMultiArray::create({1, 1}, MLMultiArrayDataType::float32);
    options_.outputBackings["new_hidden_state"] =
        MLMultiArray::create({1, 128}, MLMultiArrayDataType::float32);
    options_.outputBackings["new_cell_state"] =
        MLMultiArray::create({1, 128}, MLMultiArrayDataType::float32);
  }

  void run() { benchmark::DoNotOptimize(model_->prediction(input_, options_)); }

 private:
  std::shared_ptr<MLModel> model_;
  MLDictionaryFeatureProvider input_;
  platform::ml::MLPredictionOptions options_;
};

void BM_SileroBarePrediction(benchmark::State& state) {
  const auto model = loadSilero(state);
  if (!model) return;
  BarePrediction bare(model);
  bare.run();
  const std::int64_t before = allocationCount();
  for (auto _ : state) {
    bare.run();
  }
  state.counters["allocations_per_chunk"] = benchmark::Counter(
      static_cast<double>(allocationCount() - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SileroBarePrediction)->Unit(benchmark::kMicrosecond);

// Beside busy loops (bench/busy_machine.h); units: chunks.
void BM_SileroBarePredictionBusyMachine(benchmark::State& state) {
  const auto model = loadSilero(state);
  if (!model) return;
  BarePrediction bare(model);
  bench::reportBusyOverIdle(state, [&] {
    bare.run();
    return 1.0;
  });
}
BENCHMARK(BM_SileroBarePredictionBusyMachine)->Iterations(1)->Unit(benchmark::kMillisecond);

// One chunk through the detector, state carried from chunk to chunk as a stream would. The
// detector's own share of the allocations is the difference to the bare prediction, measured
// in the same loop; it should be 0.
void BM_VadProcessChunk(benchmark::State& state) {
  const auto model = loadSilero(state);
  if (!model) return;
  VadManager manager(corvane::VadConfig::defaultConfig(), model);
  BarePrediction bare(model);
  const std::vector<float> chunk = toneChunk();
  corvane::VadState vadState = manager.processChunk(chunk).outputState;
  bare.run();
  std::int64_t detectorAllocations = 0;
  std::int64_t bareAllocations = 0;
  for (auto _ : state) {
    std::int64_t before = allocationCount();
    vadState = manager.processChunk(chunk, vadState).outputState;
    detectorAllocations += allocationCount() - before;
    state.PauseTiming();
    before = allocationCount();
    bare.run();
    bareAllocations += allocationCount() - before;
    state.ResumeTiming();
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["allocations_per_chunk"] =
      benchmark::Counter(static_cast<double>(detectorAllocations) / iterations);
  state.counters["detector_allocations_per_chunk"] =
      benchmark::Counter(static_cast<double>(detectorAllocations - bareAllocations) / iterations);
}
BENCHMARK(BM_VadProcessChunk)->Unit(benchmark::kMicrosecond);

// The live gate's step: a chunk scored and run through the stream's state machine.
void BM_VadStreamingChunk(benchmark::State& state) {
  const auto model = loadSilero(state);
  if (!model) return;
  VadManager manager(corvane::VadConfig::defaultConfig(), model);
  const std::vector<float> chunk = toneChunk();
  const auto config = corvane::VadSegmentationConfig::defaultConfig();
  corvane::VadStreamState stream =
      manager.processStreamingChunk(chunk, corvane::VadStreamState::initial(), config, false, 1)
          .state;
  const std::int64_t before = allocationCount();
  for (auto _ : state) {
    stream = manager.processStreamingChunk(chunk, stream, config, false, 1).state;
  }
  state.counters["allocations_per_chunk"] = benchmark::Counter(
      static_cast<double>(allocationCount() - before) / static_cast<double>(state.iterations()));
  state.counters["audio_seconds_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * VadManager::chunkSize / VadManager::sampleRate,
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VadStreamingChunk)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Beside busy loops (bench/busy_machine.h); units: chunks.
void BM_VadStreamingChunkBusyMachine(benchmark::State& state) {
  const auto model = loadSilero(state);
  if (!model) return;
  VadManager manager(corvane::VadConfig::defaultConfig(), model);
  const std::vector<float> chunk = toneChunk();
  const auto config = corvane::VadSegmentationConfig::defaultConfig();
  corvane::VadStreamState stream = corvane::VadStreamState::initial();
  bench::reportBusyOverIdle(state, [&] {
    stream = manager.processStreamingChunk(chunk, stream, config, false, 1).state;
    return 1.0;
  });
}
BENCHMARK(BM_VadStreamingChunkBusyMachine)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
