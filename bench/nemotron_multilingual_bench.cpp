// The multilingual Nemotron recognizer outside its models, on scripted models.
//  - BM_MultilingualSilenceModelCalls: step-model calls per encoder frame over silence, the
//    speculative route (K = 8) against the per-frame loop in one run (goal: about 2 / K).
//  - BM_MultilingualPrefetch/e/d: an encoder that takes e ms per chunk and step models that take
//    d ms per chunk (spread over its steps); time per chunk against max(e, d) with the next
//    chunk's encoder run ahead, and against e + d with CORVANE_DISABLE_TRIPLE_STAGE, e and d as
//    the sleeps really took on this machine.
//  - BM_MultilingualOutsideModels: a minute of bursts in 100 ms buffers on instant models, on the
//    machine as it is (/0) and beside 2 × N busy loops on the N CPUs this process may use (/1;
//    run it under taskset); the wall time taken as a share of the audio's duration (goal: below
//    1 % on the busy machine).
//  - BM_MultilingualAllocationsPerStep: heap allocations of the recognizer per decoder step
//    (goal: 0), with and without CORVANE_DISABLE_TOKEN_PREALLOC. Two streams of the same chunks
//    whose models emit a token at every 2nd and every 7th frame differ only in their steps, so
//    their difference per step, less the stand-in step model's own allocations (measured alone
//    in the same run), is the recognizer's per step; what is left per chunk is reported apart.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "bench/busy_machine.h"
#include "bench/counting_allocator.h"
#include "engine/asr/nemotron/nemotron_multilingual_tokenizer.h"
#include "engine/asr/nemotron/streaming_nemotron_multilingual_asr_manager.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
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
  // `tokenEvery`: the step models emit a token at every such frame of a chunk (0: never).
  explicit ScriptedMultilingualSet(std::chrono::microseconds encoderTime = {},
                                   std::chrono::microseconds stepTime = {}, int tokenEvery = 0) {
    const auto f32 = MLMultiArrayDataType::float32;
    const auto i32 = MLMultiArrayDataType::int32;
    const std::vector<std::int64_t> cache{1, 1, 1, 1};
    const std::vector<std::int64_t> lstm{1, 1, 8};
    std::ofstream(folder_.path() / "tokenizer.json") << R"({"0": "▁a", "1": "▁b", "2": "▁c"})";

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
      // Column 0 of each projection row names its frame, for the step models' token rule.
      auto projection = MLMultiArray::create({1, frames, 640}, MLMultiArrayDataType::float32);
      for (std::int64_t t = 0; t < frames; ++t) {
        projection->data<float>()[t * 640] = static_cast<float>(t);
      }
      return ScriptedOutputs{
          {"encoded", MLMultiArray::create({1, 16, frames}, MLMultiArrayDataType::float32)},
          {"encoder_proj", std::move(projection)},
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
    // Tokens 1 and 2 in turn at every `tokenEvery`-th frame, once: the next step there is blank.
    const auto stepLogits = [tokenEvery, blankLogits](const MLFeatureProvider& in) {
      auto logits = blankLogits(1);
      if (tokenEvery <= 0) return logits;
      const auto frame = static_cast<int>(inputArray(in, "encoder_proj").data<float>()[0]);
      const std::int64_t token = 1 + (frame / tokenEvery) % 2;
      if (frame % tokenEvery == 0 && inputArray(in, "token").data<std::int32_t>()[0] != token) {
        logits->data<float>()[vocabulary] = 0;
        logits->data<float>()[token] = 1;
      }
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
        [this, perStep, stepLogits](const MLFeatureProvider& in, MLState*) {
          const ModelTimer timer(stepNanos_);
          ++stepCalls_;
          if (perStep.count() > 0) std::this_thread::sleep_for(perStep);
          return ScriptedOutputs{
              {"logits", stepLogits(in)},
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
  // Allocations of `calls` calls of the fused step model alone, on inputs made beforehand.
  std::int64_t stepModelAloneAllocations(int calls) const {
    const auto f32 = MLMultiArrayDataType::float32;
    const platform::ml::MLDictionaryFeatureProvider input(
        std::map<std::string, std::shared_ptr<MLMultiArray>>{
            {"token", MLMultiArray::create({1, 1}, MLMultiArrayDataType::int32, vocabulary)},
            {"token_length", MLMultiArray::create({1}, MLMultiArrayDataType::int32, 1)},
            {"h_in", MLMultiArray::create({1, 1, 8}, f32)},
            {"c_in", MLMultiArray::create({1, 1, 8}, f32)},
            {"encoder_proj", MLMultiArray::create({1, 1, 640}, f32)}});
    const std::int64_t before = allocationCount();
    for (int call = 0; call < calls; ++call) {
      benchmark::DoNotOptimize(models_.decoderJointNoEncProj->prediction(input));
    }
    return allocationCount() - before;
  }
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
  std::optional<bench::BusyLoad> load;
  if (state.range(0) != 0) load.emplace(2 * bench::availableCores());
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
  unsetenv("CORVANE_ENABLE_SMART_SPECULATIVE");
}

// Allocations and step calls of a recognizer over `chunks` chunks of bursts, once warm.
struct AllocationRun {
  std::int64_t allocations = 0;
  std::int64_t steps = 0;
  std::int64_t standInAllocations = 0;
};

AllocationRun allocationRun(int tokenEvery, int chunks) {
  const std::vector<float> audio = bursts(2.24 * (chunks + 1));
  ScriptedMultilingualSet set({}, {}, tokenEvery);
  StreamingNemotronMultilingualAsrManager recognizer;
  recognizer.setBlankRescue({0, false});
  recognizer.loadSharedModels(set.models());
  recognizer.processSamples(std::span(audio).first(chunkSamples));  // warm
  AllocationRun run;
  const std::int64_t callsBefore = set.stepCalls();
  const std::int64_t before = allocationCount();
  recognizer.processSamples(std::span(audio).subspan(chunkSamples, chunks * chunkSamples));
  run.allocations = allocationCount() - before;
  run.steps = set.stepCalls() - callsBefore;
  run.standInAllocations = set.stepModelAloneAllocations(static_cast<int>(run.steps));
  return run;
}

void BM_MultilingualAllocationsPerStep(benchmark::State& state) {
  constexpr int chunks = 6;
  setenv("CORVANE_ENABLE_SMART_SPECULATIVE", "0", 1);
  for (auto _ : state) {
    for (const bool reuse : {true, false}) {
      if (reuse) {
        unsetenv("CORVANE_DISABLE_TOKEN_PREALLOC");
      } else {
        setenv("CORVANE_DISABLE_TOKEN_PREALLOC", "", 1);
      }
      const AllocationRun many = allocationRun(2, chunks);
      const AllocationRun few = allocationRun(7, chunks);
      const double steps = static_cast<double>(many.steps - few.steps);
      const double perStep = static_cast<double>((many.allocations - many.standInAllocations) -
                                                 (few.allocations - few.standInAllocations)) /
                             steps;
      const double perChunk = (static_cast<double>(few.allocations - few.standInAllocations) -
                               perStep * static_cast<double>(few.steps)) /
                              chunks;
      const std::string suffix = reuse ? "" : "_without_buffers";
      state.counters["allocations_per_step" + suffix] = perStep;
      state.counters["allocations_per_chunk" + suffix] = perChunk;
      if (reuse) {
        state.counters["steps_per_chunk"] = static_cast<double>(many.steps) / chunks;
        state.counters["standin_per_step"] =
            static_cast<double>(many.standInAllocations) / static_cast<double>(many.steps);
      }
    }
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
BENCHMARK(BM_MultilingualOutsideModels)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_MultilingualAllocationsPerStep)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
