// The multilingual Nemotron recognizer outside its models, on scripted models.
//  - BM_MultilingualSilenceModelCalls: step-model calls per encoder frame over silence, the
//    speculative route (K = 8) against the per-frame loop in one run (goal: about 2 / K).
//  - BM_MultilingualPrefetch/e/d: an encoder that takes e ms per chunk and step models that take
//    d ms per chunk (spread over its steps); time per chunk against max(e, d) with the next
//    chunk's encoder run ahead, and against e + d with CORVANE_DISABLE_TRIPLE_STAGE, e and d as
//    the sleeps really took on this machine.
//  - BM_MultilingualOutsideModels: a minute of bursts in 100 ms buffers on instant models; the
//    time taken as a share of the audio's duration (goal: below 1 %), and heap allocations per
//    decoder step against CORVANE_DISABLE_TOKEN_PREALLOC (goal: 0 with the buffers).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <span>
#include <thread>
#include <vector>

#include "bench/counting_allocator.h"
#include "engine/asr/nemotron/nemotron_multilingual_tokenizer.h"
#include "engine/asr/nemotron/streaming_nemotron_multilingual_asr_manager.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"

namespace {

namespace fs = std::filesystem;
using corvane::SharedNemotronMultilingualModels;
using corvane::StreamingNemotronMultilingualAsrManager;
using platform::ml::MLFeatureProvider;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLState;
using platform::ml::testing::inputArray;
using platform::ml::testing::multiArrayFeature;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;

constexpr std::int64_t frames = 28;  // 2240 ms chunks
constexpr std::int64_t vocabulary = 16;
constexpr std::int64_t batch = 8;
constexpr int chunkSamples = 224 * 160;

// Adds the time of one model call to a total.
class ModelTimer {
 public:
  explicit ModelTimer(std::atomic<std::int64_t>& total)
      : total_(total), start_(std::chrono::steady_clock::now()) {}
  ~ModelTimer() {
    total_ += std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::steady_clock::now() - start_)
                  .count();
  }
  ModelTimer(const ModelTimer&) = delete;
  ModelTimer& operator=(const ModelTimer&) = delete;

 private:
  std::atomic<std::int64_t>& total_;
  std::chrono::steady_clock::time_point start_;
};

// A 2240 ms multilingual set whose models answer at once (or after a set time) with the blank,
// and count their step calls.
class ScriptedMultilingualSet {
 public:
  explicit ScriptedMultilingualSet(std::chrono::microseconds encoderTime = {},
                                   std::chrono::microseconds stepTime = {}) {
    const auto f32 = MLMultiArrayDataType::float32;
    const auto i32 = MLMultiArrayDataType::int32;
    const std::vector<std::int64_t> cache{1, 1, 1, 1};
    const std::vector<std::int64_t> lstm{1, 1, 8};
    std::ofstream(folder_.path() / "tokenizer.json") << R"({"0": "▁a", "1": "▁b"})";

    MLModelDescription encoder;
    encoder.inputDescriptions = {
        multiArrayFeature("mel", {1, 128, 233}, f32),   multiArrayFeature("mel_length", {1}, i32),
        multiArrayFeature("cache_channel", cache, f32), multiArrayFeature("cache_time", cache, f32),
        multiArrayFeature("cache_len", {1}, i32),       multiArrayFeature("prompt_id", {1}, i32)};
    encoder.outputDescriptions = {multiArrayFeature("encoded", {1, 16, frames}, f32),
                                  multiArrayFeature("encoder_proj", {1, frames, 640}, f32),
                                  multiArrayFeature("cache_channel_out", cache, f32),
                                  multiArrayFeature("cache_time_out", cache, f32),
                                  multiArrayFeature("cache_len_out", {1}, i32)};
    add("encoder", encoder, [this, encoderTime](const MLFeatureProvider& in, MLState*) {
      const ModelTimer timer(encoderNanos_);
      if (encoderTime.count() > 0) std::this_thread::sleep_for(encoderTime);
      return ScriptedOutputs{
          {"encoded", MLMultiArray::create({1, 16, frames}, MLMultiArrayDataType::float32)},
          {"encoder_proj", MLMultiArray::create({1, frames, 640}, MLMultiArrayDataType::float32)},
          {"cache_channel_out",
           platform::ml::testing::copyOfArray(inputArray(in, "cache_channel"))},
          {"cache_time_out", platform::ml::testing::copyOfArray(inputArray(in, "cache_time"))},
          {"cache_len_out", platform::ml::testing::copyOfArray(inputArray(in, "cache_len"))}};
    });
    const auto stepInputs = [&] {
      return std::vector{
          multiArrayFeature("token", {1, 1}, i32), multiArrayFeature("token_length", {1}, i32),
          multiArrayFeature("h_in", lstm, f32), multiArrayFeature("c_in", lstm, f32)};
    };
    const auto blankLogits = [](std::int64_t rows) {
      auto logits =
          MLMultiArray::create({1, rows, 1, vocabulary + 1}, MLMultiArrayDataType::float32);
      for (std::int64_t r = 0; r < rows; ++r)
        logits->data<float>()[r * (vocabulary + 1) + vocabulary] = 1;
      return logits;
    };
    const auto perStep = std::chrono::microseconds(stepTime.count() / frames);
    MLModelDescription decoder;
    decoder.inputDescriptions = stepInputs();
    decoder.outputDescriptions = {multiArrayFeature("decoder_out", {1, 8, 1}, f32),
                                  multiArrayFeature("h_out", lstm, f32),
                                  multiArrayFeature("c_out", lstm, f32)};
    add("decoder", decoder, [this](const MLFeatureProvider& in, MLState*) {
      ++stepCalls_;
      return ScriptedOutputs{
          {"decoder_out", MLMultiArray::create({1, 8, 1}, MLMultiArrayDataType::float32)},
          {"h_out", platform::ml::testing::copyOfArray(inputArray(in, "h_in"))},
          {"c_out", platform::ml::testing::copyOfArray(inputArray(in, "c_in"))}};
    });
    MLModelDescription fused;
    fused.inputDescriptions = stepInputs();
    fused.inputDescriptions.push_back(multiArrayFeature("encoder_proj", {1, 1, 640}, f32));
    fused.outputDescriptions = {multiArrayFeature("logits", {1, 1, 1, vocabulary + 1}, f32),
                                multiArrayFeature("h_out", lstm, f32),
                                multiArrayFeature("c_out", lstm, f32)};
    add("decoder_joint_noencproj", fused,
        [this, perStep, blankLogits](const MLFeatureProvider& in, MLState*) {
          const ModelTimer timer(stepNanos_);
          ++stepCalls_;
          if (perStep.count() > 0) std::this_thread::sleep_for(perStep);
          return ScriptedOutputs{
              {"logits", blankLogits(1)},
              {"h_out", platform::ml::testing::copyOfArray(inputArray(in, "h_in"))},
              {"c_out", platform::ml::testing::copyOfArray(inputArray(in, "c_in"))}};
        });
    MLModelDescription batched;
    batched.inputDescriptions = {multiArrayFeature("encoder_proj", {1, batch, 640}, f32),
                                 multiArrayFeature("decoder", {1, 8, 1}, f32)};
    batched.outputDescriptions = {multiArrayFeature("logits", {1, batch, 1, vocabulary + 1}, f32)};
    add("joint_noencproj_batched", batched,
        [this, blankLogits](const MLFeatureProvider&, MLState*) {
          ++stepCalls_;
          return ScriptedOutputs{{"logits", blankLogits(batch)}};
        });

    models_.encoder = platform::ml::MLModel::load(folder_.path() / "encoder.mlmodelc");
    models_.decoder = platform::ml::MLModel::load(folder_.path() / "decoder.mlmodelc");
    models_.decoderJointNoEncProj =
        platform::ml::MLModel::load(folder_.path() / "decoder_joint_noencproj.mlmodelc");
    models_.jointNoEncProjBatched =
        platform::ml::MLModel::load(folder_.path() / "joint_noencproj_batched.mlmodelc");
    auto& config = models_.config;
    config.chunkMelFrames = 224;
    config.chunkMs = 2240;
    config.totalMelFrames = 233;
    config.vocabSize = vocabulary;
    config.blankIdx = vocabulary;
    config.encoderDim = 16;
    config.decoderHidden = 8;
    config.decoderLayers = 1;
    config.cacheChannelShape = cache;
    config.cacheTimeShape = cache;
    models_.tokenizer = std::make_shared<const corvane::NemotronMultilingualTokenizer>(
        folder_.path() / "tokenizer.json", std::set<std::int64_t>{});
  }

  const SharedNemotronMultilingualModels& models() const { return models_; }
  std::int64_t stepCalls() const { return stepCalls_; }
  // Milliseconds spent inside the encoder and the step models, as the sleeps really took.
  double encoderMilliseconds() const { return static_cast<double>(encoderNanos_) / 1e6; }
  double stepMilliseconds() const { return static_cast<double>(stepNanos_) / 1e6; }

 private:
  template <typename Function>
  void add(const char* name, const MLModelDescription& description, Function function) {
    scripted_.push_back(std::make_unique<ScriptedModel>(
        folder_.path() / (std::string(name) + ".mlmodelc"), description, std::move(function)));
  }

  platform::testing::TemporaryFolder folder_;
  std::vector<std::unique_ptr<ScriptedModel>> scripted_;
  SharedNemotronMultilingualModels models_;
  std::atomic<std::int64_t> stepCalls_{0};
  std::atomic<std::int64_t> encoderNanos_{0};
  std::atomic<std::int64_t> stepNanos_{0};
};

std::vector<float> bursts(double seconds) {
  std::vector<float> samples(static_cast<std::size_t>(seconds * 16000), 0.0f);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (i % 16000 < 4000)
      samples[i] = 0.3f * static_cast<float>(std::sin(0.39 * static_cast<double>(i)));
  }
  return samples;
}

void BM_MultilingualSilenceModelCalls(benchmark::State& state) {
  const std::vector<float> silence(10 * chunkSamples, 0.0f);
  for (auto _ : state) {
    double callsPerFrame[2] = {};
    for (const bool speculative : {true, false}) {
      ScriptedMultilingualSet set;
      StreamingNemotronMultilingualAsrManager recognizer;
      recognizer.setBlankRescue({0, false});
      recognizer.loadSharedModels(set.models());
      setenv("CORVANE_ENABLE_SMART_SPECULATIVE", speculative ? "1" : "0", 1);
      recognizer.processSamples(silence);
      callsPerFrame[speculative ? 0 : 1] =
          static_cast<double>(set.stepCalls()) / static_cast<double>(10 * frames);
    }
    unsetenv("CORVANE_ENABLE_SMART_SPECULATIVE");
    state.counters["speculative_calls_per_frame"] = callsPerFrame[0];
    state.counters["per_frame_calls_per_frame"] = callsPerFrame[1];
    state.counters["ratio"] = callsPerFrame[0] / callsPerFrame[1];
    state.counters["two_over_k"] = 2.0 / batch;
  }
}

void BM_MultilingualPrefetch(benchmark::State& state) {
  const auto encoderTime = std::chrono::milliseconds(state.range(0));
  const auto stepTime = std::chrono::milliseconds(state.range(1));
  const std::vector<float> audio = bursts(12 * 2.24);
  for (auto _ : state) {
    double perChunk[2] = {};
    double limit = 0;
    double sum = 0;
    for (const bool tripleStage : {true, false}) {
      if (tripleStage) {
        unsetenv("CORVANE_DISABLE_TRIPLE_STAGE");
      } else {
        setenv("CORVANE_DISABLE_TRIPLE_STAGE", "", 1);
      }
      setenv("CORVANE_ENABLE_SMART_SPECULATIVE", "0", 1);
      ScriptedMultilingualSet set(encoderTime, stepTime);
      StreamingNemotronMultilingualAsrManager recognizer;
      recognizer.setBlankRescue({0, false});
      recognizer.loadSharedModels(set.models());
      const auto start = std::chrono::steady_clock::now();
      recognizer.processSamples(audio);
      const auto chunks = static_cast<double>(recognizer.processedChunks());
      perChunk[tripleStage ? 0 : 1] =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count() /
          chunks;
      const double e = set.encoderMilliseconds() / chunks;
      const double d = set.stepMilliseconds() / chunks;
      (tripleStage ? limit : sum) = tripleStage ? std::max(e, d) : e + d;
    }
    unsetenv("CORVANE_DISABLE_TRIPLE_STAGE");
    unsetenv("CORVANE_ENABLE_SMART_SPECULATIVE");
    state.counters["ms_per_chunk"] = perChunk[0];
    state.counters["max_e_d_measured_ms"] = limit;
    state.counters["over_max_e_d"] = perChunk[0] / limit;
    state.counters["ms_per_chunk_without_prefetch"] = perChunk[1];
    state.counters["without_over_e_plus_d"] = perChunk[1] / sum;
  }
}

void BM_MultilingualOutsideModels(benchmark::State& state) {
  const std::vector<float> audio = bursts(60);
  ScriptedMultilingualSet set;
  StreamingNemotronMultilingualAsrManager recognizer;
  recognizer.loadSharedModels(set.models());
  setenv("CORVANE_ENABLE_SMART_SPECULATIVE", "0", 1);
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    recognizer.reset();
    for (std::size_t at = 0; at < audio.size(); at += 1600) {
      recognizer.processSamples(
          std::span(audio).subspan(at, std::min<std::size_t>(1600, audio.size() - at)));
    }
    benchmark::DoNotOptimize(recognizer.flush());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["share_of_audio_percent"] =
      100.0 * seconds / static_cast<double>(state.iterations()) / 60.0;
  // Allocations per step on one chunk, with and without the token buffers.
  const std::vector<float> chunk(audio.begin(), audio.begin() + chunkSamples);
  for (const bool reuse : {true, false}) {
    if (reuse) {
      unsetenv("CORVANE_DISABLE_TOKEN_PREALLOC");
    } else {
      setenv("CORVANE_DISABLE_TOKEN_PREALLOC", "", 1);
    }
    recognizer.processSamples(chunk);  // warm
    const std::int64_t callsBefore = set.stepCalls();
    const std::int64_t before = allocationCount();
    recognizer.processSamples(chunk);
    state.counters[reuse ? "allocations_per_step" : "allocations_per_step_without_buffers"] =
        static_cast<double>(allocationCount() - before) /
        static_cast<double>(std::max<std::int64_t>(1, set.stepCalls() - callsBefore));
  }
  unsetenv("CORVANE_DISABLE_TOKEN_PREALLOC");
  unsetenv("CORVANE_ENABLE_SMART_SPECULATIVE");
}

BENCHMARK(BM_MultilingualSilenceModelCalls)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MultilingualPrefetch)
    ->Args({40, 40})
    ->Args({60, 20})
    ->Args({20, 60})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_MultilingualOutsideModels)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
