#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/busy_machine.h"
#include "bench/counting_allocator.h"
#include "engine/asr/parakeet/asr_model_version.h"
#include "engine/asr/parakeet/tdt_decoder_v3.h"
#include "engine/asr/parakeet/testing/parakeet_test_models.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/model_engine.h"

namespace {

using corvane::ASRConfig;
using corvane::TdtDecoderState;
using corvane::TdtDecoderV3;
using corvane::TdtHypothesis;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModel;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLPredictionOptions;

constexpr int kHidden = 1024;
constexpr int kWindowFrames = 188;
constexpr int kShortFrames = 16;
// Every third frame holds a token.
constexpr int kTokenEvery = 3;

// Hands back the output backings a prediction was given, so an instant model's result costs no
// allocation once the backings of a decode are known.
class BackingsProvider final : public MLFeatureProvider {
 public:
  std::set<std::string> featureNames() const override { return {}; }
  std::optional<MLFeatureValue> featureValue(std::string_view name) const override {
    const auto found = backings_->find(name);
    if (found == backings_->end()) return std::nullopt;
    return MLFeatureValue(found->second);
  }
  void use(const MLPredictionOptions& options) { backings_ = &options.outputBackings; }

 private:
  const decltype(MLPredictionOptions::outputBackings)* backings_ = nullptr;
};

// Instant models that write straight into their output backings: what is left of a decode's
// allocations is the decoder's own.
class InstantEngine final : public platform::ml::ModelEngine {
 public:
  explicit InstantEngine(bool joint)
      : joint_(joint), provider_(std::make_shared<BackingsProvider>()) {}

  const MLModelDescription& description() const override { return description_; }

  std::shared_ptr<MLFeatureProvider> predict(const MLFeatureProvider& input,
                                             const MLPredictionOptions& options,
                                             platform::ml::MLState*) override {
    const auto& backings = options.outputBackings;
    if (joint_) {
      const int frame =
          static_cast<int>(input.featureValue("encoder_step")->multiArrayValue()->value(0));
      const bool token = frame % kTokenEvery == 0;
      backings.find("token_id")->second->setValue(0, token ? 100 + frame : 8192);
      backings.find("token_prob")->second->setValue(0, 0.9);
      backings.find("duration")->second->setValue(0, 1);
    } else {
      const auto hidden = input.featureValue("h_in")->multiArrayValue();
      hidden->setValue(0, hidden->value(0) + 1);
      if (const auto projection = backings.find("decoder"); projection != backings.end()) {
        projection->second->setValue(0, input.featureValue("targets")->multiArrayValue()->value(0));
      }
    }
    provider_->use(options);
    return provider_;
  }

  MLModelDescription description_;

 private:
  bool joint_;
  std::shared_ptr<BackingsProvider> provider_;
};

platform::ml::MLFeatureDescription array(std::string name, std::vector<std::int64_t> shape) {
  platform::ml::MLFeatureDescription description;
  description.name = std::move(name);
  description.multiArrayConstraint =
      platform::ml::MLMultiArrayConstraint{std::move(shape), MLMultiArrayDataType::float32, {}};
  return description;
}

std::shared_ptr<MLModel> instantModel(const std::filesystem::path& url, bool joint) {
  platform::ml::setModelEngineOverride(
      url, [joint](const std::filesystem::path&, const platform::ml::MLModelConfiguration&) {
        auto engine = std::make_unique<InstantEngine>(joint);
        if (!joint) engine->description_.outputDescriptions = {array("decoder", {1, 640, 1})};
        return engine;
      });
  return MLModel::load(url);
}

std::shared_ptr<MLMultiArray> indexedEncoder(int frames) {
  auto encoder = MLMultiArray::create({1, kHidden, frames}, MLMultiArrayDataType::float32);
  for (int t = 0; t < frames; ++t) encoder->setValue(t, t);
  return encoder;
}

struct Decode {
  std::int64_t allocations = 0;
  std::size_t tokens = 0;
};

Decode decodeOnce(const MLModel& decoder, const MLModel& joint,
                  const std::shared_ptr<MLMultiArray>& encoder, int frames,
                  TdtDecoderState& state) {
  ASRConfig config;
  config.encoderHiddenSize = kHidden;
  const std::int64_t before = allocationCount();
  TdtDecoderV3 tdt(corvane::AppLogger("TDT"), config, corvane::TdtModelInference{});
  const TdtHypothesis hypothesis =
      tdt.decode(encoder, frames, frames, decoder, joint, state, {.startFrameOverride = 0});
  benchmark::DoNotOptimize(hypothesis.score);
  return {allocationCount() - before, hypothesis.ySequence.size()};
}

// One 15 s window on instant models. allocations_per_step is the marginal count of a joint step
// (a window against a short decode, both in this loop): the goal is 0.
void BM_TdtDecodeInstantModels(benchmark::State& state) {
  const auto decoder = instantModel("/bench/tdt/Decoder.mlmodelc", false);
  const auto joint = instantModel("/bench/tdt/JointDecision.mlmodelc", true);
  const auto window = indexedEncoder(kWindowFrames);
  const auto shortWindow = indexedEncoder(kShortFrames);
  TdtDecoderState decoderState = TdtDecoderState::make(2);
  decodeOnce(*decoder, *joint, window, kWindowFrames, decoderState);

  std::int64_t windowAllocations = 0;
  std::int64_t shortAllocations = 0;
  for (auto _ : state) {
    windowAllocations +=
        decodeOnce(*decoder, *joint, window, kWindowFrames, decoderState).allocations;
    state.PauseTiming();
    shortAllocations +=
        decodeOnce(*decoder, *joint, shortWindow, kShortFrames, decoderState).allocations;
    state.ResumeTiming();
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["steps_per_call"] = kWindowFrames;
  state.counters["allocations_per_call"] =
      benchmark::Counter(static_cast<double>(windowAllocations) / iterations);
  state.counters["allocations_per_step"] =
      benchmark::Counter(static_cast<double>(windowAllocations - shortAllocations) / iterations /
                         (kWindowFrames - kShortFrames));
  state.counters["step_time"] = benchmark::Counter(
      iterations * kWindowFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  platform::ml::clearModelEngineOverride("/bench/tdt/Decoder.mlmodelc");
  platform::ml::clearModelEngineOverride("/bench/tdt/JointDecision.mlmodelc");
}
BENCHMARK(BM_TdtDecodeInstantModels)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A window for the tiny joint, which emits token + 1 from value 0 and the duration bin from
// value 1 of a frame: a token every kTokenEvery frames.
std::shared_ptr<MLMultiArray> tokenWindow() {
  auto window = MLMultiArray::create({1, kHidden, kWindowFrames}, MLMultiArrayDataType::float32);
  for (int t = 0; t < kWindowFrames; ++t) {
    const std::int64_t tokenIndex[] = {0, 0, t};
    const std::int64_t durationIndex[] = {0, 1, t};
    window->setValue(tokenIndex, t % kTokenEvery == 0 ? 101 : 0);
    window->setValue(durationIndex, 1);
  }
  return window;
}

// The same window through ONNX Runtime on the tiny Parakeet models; the runtime's own share of
// the allocations is included.
// The tiny Parakeet decoder and joint, or none (and the benchmark skipped) when the build could
// not make them.
struct TinyOnnxModels {
  std::shared_ptr<MLModel> decoder;
  std::shared_ptr<MLModel> joint;
};

std::optional<TinyOnnxModels> loadTinyOnnxModels(benchmark::State& state) {
  const auto folder = corvane::testing::parakeetTestModelFolder(corvane::AsrModelVersion::v3);
  if (!std::filesystem::exists(folder / "Decoder.mlmodelc")) {
    state.SkipWithError("the tiny Parakeet models were not made (python3-onnx missing)");
    return std::nullopt;
  }
  return TinyOnnxModels{MLModel::load(folder / "Decoder.mlmodelc"),
                        MLModel::load(folder / "JointDecisionv3.mlmodelc")};
}

void BM_TdtDecodeTinyOnnxModels(benchmark::State& state) {
  const auto models = loadTinyOnnxModels(state);
  if (!models) return;
  const MLModel& decoder = *models->decoder;
  const MLModel& joint = *models->joint;
  const auto window = tokenWindow();
  TdtDecoderState decoderState = TdtDecoderState::make(2);
  decodeOnce(decoder, joint, window, kWindowFrames, decoderState);
  std::int64_t allocations = 0;
  for (auto _ : state) {
    allocations += decodeOnce(decoder, joint, window, kWindowFrames, decoderState).allocations;
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["allocations_per_step"] =
      benchmark::Counter(static_cast<double>(allocations) / iterations / kWindowFrames);
  state.counters["step_time"] = benchmark::Counter(
      iterations * kWindowFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TdtDecodeTinyOnnxModels)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same decode beside busy loops (bench/busy_machine.h); units: decoder steps.
void BM_TdtDecodeTinyOnnxModelsBusyMachine(benchmark::State& state) {
  const auto models = loadTinyOnnxModels(state);
  if (!models) return;
  const MLModel& decoder = *models->decoder;
  const MLModel& joint = *models->joint;
  const auto window = tokenWindow();
  TdtDecoderState decoderState = TdtDecoderState::make(2);
  bench::reportBusyOverIdle(state, [&] {
    decodeOnce(decoder, joint, window, kWindowFrames, decoderState);
    return static_cast<double>(kWindowFrames);
  });
}
BENCHMARK(BM_TdtDecodeTinyOnnxModelsBusyMachine)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
