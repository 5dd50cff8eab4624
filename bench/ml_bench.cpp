#include <benchmark/benchmark.h>
#include <onnxruntime_cxx_api.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <vector>

#include "bench/busy_machine.h"
#include "bench/counting_allocator.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/onnx/onnx_environment.h"
#include "platform/ml/testing/test_models.h"

namespace {

using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLModel;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLPredictionOptions;

const auto kModel = platform::ml::testing::testModelsFolder() / "Add.mlmodelc";

// The tiny "Add" model (two [2, 3] inputs, two outputs) run straight on ONNX Runtime, with the
// same environment and session settings as the layer and outputs written into buffers.
class RawRun {
 public:
  RawRun()
      : session_(platform::ml::onnx::onnxEnvironment(), (kModel / "model.onnx").c_str(), options()),
        memory_(Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault)),
        a_(6, 1.0f),
        b_(6, 2.0f),
        sum_(6),
        product_(6) {
    const std::int64_t shape[] = {2, 3};
    inputs_.push_back(Ort::Value::CreateTensor<float>(memory_, a_.data(), 6, shape, 2));
    inputs_.push_back(Ort::Value::CreateTensor<float>(memory_, b_.data(), 6, shape, 2));
    outputs_.push_back(Ort::Value::CreateTensor<float>(memory_, sum_.data(), 6, shape, 2));
    outputs_.push_back(Ort::Value::CreateTensor<float>(memory_, product_.data(), 6, shape, 2));
  }

  void run() {
    session_.Run(runOptions_, inputNames_, inputs_.data(), 2, outputNames_, outputs_.data(), 2);
  }

 private:
  static Ort::SessionOptions options() {
    Ort::SessionOptions options;
    options.DisablePerSessionThreads();
    options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
    return options;
  }

  Ort::Session session_;
  Ort::MemoryInfo memory_;
  Ort::RunOptions runOptions_;
  std::vector<float> a_, b_, sum_, product_;
  std::vector<Ort::Value> inputs_;
  std::vector<Ort::Value> outputs_;
  const char* inputNames_[2] = {"a", "b"};
  const char* outputNames_[2] = {"sum", "product"};
};

// The same model through MLModel with output backings for both outputs.
class LayerRun {
 public:
  LayerRun()
      : model_(MLModel::load(kModel)),
        input_({{"a", MLMultiArray::create({2, 3}, MLMultiArrayDataType::float32, 1.0)},
                {"b", MLMultiArray::create({2, 3}, MLMultiArrayDataType::float32, 2.0)}}) {
    options_.outputBackings["sum"] = MLMultiArray::create({2, 3}, MLMultiArrayDataType::float32);
    options_.outputBackings["product"] =
        MLMultiArray::create({2, 3}, MLMultiArrayDataType::float32);
  }

  void run() { benchmark::DoNotOptimize(model_->prediction(input_, options_)); }
  void runWithoutBackings() { benchmark::DoNotOptimize(model_->prediction(input_)); }

 private:
  std::shared_ptr<MLModel> model_;
  MLDictionaryFeatureProvider input_;
  MLPredictionOptions options_;
};

void BM_RawOnnxRuntimeRun(benchmark::State& state) {
  RawRun raw;
  for (auto _ : state) raw.run();
}
BENCHMARK(BM_RawOnnxRuntimeRun);

void BM_PredictionWithOutputBackings(benchmark::State& state) {
  LayerRun layer;
  for (auto _ : state) layer.run();
}
BENCHMARK(BM_PredictionWithOutputBackings);

void BM_PredictionWithNewOutputs(benchmark::State& state) {
  LayerRun layer;
  for (auto _ : state) layer.runWithoutBackings();
}
BENCHMARK(BM_PredictionWithNewOutputs);

// Beside busy loops (bench/busy_machine.h); units: predictions.
template <typename Run>
void runBusyMachine(benchmark::State& state) {
  Run run;
  bench::reportBusyOverIdle(state, [&] {
    constexpr int kBatch = 100;
    for (int i = 0; i < kBatch; ++i) run.run();
    return static_cast<double>(kBatch);
  });
}

void BM_RawOnnxRuntimeRunBusyMachine(benchmark::State& state) { runBusyMachine<RawRun>(state); }
BENCHMARK(BM_RawOnnxRuntimeRunBusyMachine)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PredictionWithOutputBackingsBusyMachine(benchmark::State& state) {
  runBusyMachine<LayerRun>(state);
}
BENCHMARK(BM_PredictionWithOutputBackingsBusyMachine)->Iterations(1)->Unit(benchmark::kMillisecond);

// Time this thread spent running, so that being descheduled on a busy machine does not count.
template <typename Run>
double secondsFor(Run& run, int calls) {
  return bench::threadSecondsOf(calls, [&] { run.run(); });
}

template <typename Run>
double allocationsPerCall(Run& run, int calls) {
  for (int i = 0; i < 100; ++i) run.run();  // steady state
  const std::int64_t before = allocationCount();
  for (int i = 0; i < calls; ++i) run.run();
  return static_cast<double>(allocationCount() - before) / calls;
}

// The goals, within this one run: the time the layer adds to a prediction with backings (at
// most 0.5 µs), and the allocations it adds per prediction (none). The model is the tiniest
// there is (one addition of six numbers, about 1.5 µs raw), so the ratio of the two times is
// shown but is no goal: the layer's fixed cost per call (finding the features by name, checking
// shapes, wrapping the arrays) is a tenth of such a run and well under a hundredth of the
// smallest model dictation runs.
// Rounds alternate between the two and the median of the rounds counts, so that a busy
// machine slows both sides of a ratio alike.
void BM_PredictionOverheadRatio(benchmark::State& state) {
  RawRun raw;
  LayerRun layer;
  constexpr int kCalls = 1000;
  std::vector<double> ratios;
  std::vector<double> added;
  for (auto _ : state) {
    for (int round = 0; round < 61; ++round) {
      // Which one goes first alternates too, so neither always runs on a warmer cache.
      const bool rawFirst = round % 2 == 0;
      const double first = rawFirst ? secondsFor(raw, kCalls) : secondsFor(layer, kCalls);
      const double second = rawFirst ? secondsFor(layer, kCalls) : secondsFor(raw, kCalls);
      const double rawSeconds = rawFirst ? first : second;
      const double layerSeconds = rawFirst ? second : first;
      ratios.push_back(layerSeconds / rawSeconds);
      added.push_back((layerSeconds - rawSeconds) / kCalls * 1e6);
    }
  }
  const double rawAllocations = allocationsPerCall(raw, 1000);
  const double layerAllocations = allocationsPerCall(layer, 1000);
  std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
  state.counters["time_ratio_layer_over_raw"] = ratios[ratios.size() / 2];
  std::nth_element(added.begin(), added.begin() + added.size() / 2, added.end());
  state.counters["microseconds_added_by_layer"] = added[added.size() / 2];
  state.counters["allocs_per_call_raw"] = rawAllocations;
  state.counters["allocs_per_call_layer"] = layerAllocations;
  state.counters["allocs_added_by_layer"] = layerAllocations - rawAllocations;
}
BENCHMARK(BM_PredictionOverheadRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
