// The live English Nemotron recognizer outside its models, on scripted models of the 1120 ms
// geometry that answer at once with arrays made beforehand; the step model emits a token at every
// fourth encoder frame, about the rate of speech.
//  - BM_NemotronLiveMinute feeds a minute of audio in 100 ms buffers and finishes;
//    share_of_audio_percent is the time taken as a share of the audio's duration (goal: below 1).
//  - BM_NemotronStandInSteps runs the scripted step model alone as often as the minute does, so
//    the stand-ins' own share can be taken off the minute's.
//  - BM_NemotronAllocationsPerStep: heap allocations of the recognizer per step-model call
//    (goal: 0). Two streams of the same chunks whose step model emits a token at every 2nd and
//    every 7th frame differ only in their steps: their difference per step, less the stand-in's
//    own allocations (measured in the same run by calling it alone), is the recognizer's per
//    step; what is left per chunk is reported apart.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/counting_allocator.h"
#include "engine/asr/nemotron/streaming_nemotron_asr_manager.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"

namespace {

using corvane::StreamingNemotronAsrManager;
using platform::ml::MLFeatureProvider;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLState;
using platform::ml::testing::inputArray;
using platform::ml::testing::multiArrayFeature;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;

constexpr int bufferSamples = 1600;
constexpr std::int64_t melFeatures = 128;
constexpr std::int64_t totalMelFrames = 121;
constexpr std::int64_t encoderDim = 1024;
constexpr std::int64_t framesPerChunk = 14;
constexpr std::int64_t hidden = 640;
constexpr std::int64_t layers = 2;
constexpr int blank = 1024;

// The 1120 ms model set as scripted models; the encoder's channel 0 carries the frame index and
// the step model emits a token at every `tokenEvery`-th frame (every fourth is about the rate of
// speech).
class InstantNemotronModels {
 public:
  explicit InstantNemotronModels(int tokenEvery = 4) : tokenEvery_(tokenEvery) {
    const std::filesystem::path root = folder_.path();
    std::filesystem::create_directories(root / "encoder");
    // The recognizer takes the fused step model only when its folder is there.
    std::filesystem::create_directories(root / "decoder_joint.mlmodelc");
    std::ofstream(root / "tokenizer.json") << tokenizerJson();
    std::ofstream(root / "metadata.json") << "{}";
    const auto f32 = MLMultiArrayDataType::float32;
    const auto i32 = MLMultiArrayDataType::int32;
    const std::vector<std::int64_t> state{layers, 1, hidden};
    const std::vector<std::int64_t> cacheChannel{1, 24, 70, 1024};
    const std::vector<std::int64_t> cacheTime{1, 24, 1024, 8};

    encoded_ = MLMultiArray::create({1, encoderDim, framesPerChunk}, f32);
    for (std::int64_t t = 0; t < framesPerChunk; ++t) {
      const std::int64_t at[] = {0, 0, t};
      encoded_->setValue(at, static_cast<double>(t));
    }
    for (int token = 0; token <= blank; ++token) {
      if (token != blank && token % 97 != 1) continue;
      auto logits = MLMultiArray::create({1, 1, 1, blank + 1}, f32);
      logits->setValue(token, 1.0);
      logits_[token] = logits;
    }
    hOut_ = MLMultiArray::create(state, f32);
    cOut_ = MLMultiArray::create(state, f32);

    MLModelDescription encoder;
    encoder.inputDescriptions = {multiArrayFeature("mel", {1, melFeatures, totalMelFrames}, f32),
                                 multiArrayFeature("mel_length", {1}, i32),
                                 multiArrayFeature("cache_channel", cacheChannel, f32),
                                 multiArrayFeature("cache_time", cacheTime, f32),
                                 multiArrayFeature("cache_len", {1}, i32)};
    encoder.outputDescriptions = {
        multiArrayFeature("encoded", {1, encoderDim, framesPerChunk}, f32)};
    models_.push_back(
        std::make_unique<ScriptedModel>(root / "encoder/encoder_int8.mlmodelc", encoder,
                                        [this](const MLFeatureProvider&, MLState*) {
                                          return ScriptedOutputs{{"encoded", encoded_}};
                                        }));

    MLModelDescription step;
    step.inputDescriptions = {
        multiArrayFeature("token", {1, 1}, i32), multiArrayFeature("token_length", {1}, i32),
        multiArrayFeature("h_in", state, f32), multiArrayFeature("c_in", state, f32),
        multiArrayFeature("encoder", {1, encoderDim, 1}, f32)};
    step.outputDescriptions = {multiArrayFeature("logits", {1, 1, 1, blank + 1}, f32),
                               multiArrayFeature("h_out", state, f32),
                               multiArrayFeature("c_out", state, f32)};
    models_.push_back(std::make_unique<ScriptedModel>(
        root / "decoder_joint.mlmodelc", step, [this](const MLFeatureProvider& in, MLState*) {
          return ScriptedOutputs{{"logits", logitsFor(in)}, {"h_out", hOut_}, {"c_out", cOut_}};
        }));
    // Never called with the fused step model present; loaded all the same.
    MLModelDescription decoder;
    decoder.inputDescriptions = {
        multiArrayFeature("token", {1, 1}, i32), multiArrayFeature("token_length", {1}, i32),
        multiArrayFeature("h_in", state, f32), multiArrayFeature("c_in", state, f32)};
    decoder.outputDescriptions = {multiArrayFeature("decoder_out", {1, hidden, 1}, f32)};
    models_.push_back(std::make_unique<ScriptedModel>(
        root / "decoder.mlmodelc", decoder,
        [](const MLFeatureProvider&, MLState*) { return ScriptedOutputs{}; }));
    MLModelDescription joint;
    joint.inputDescriptions = {multiArrayFeature("encoder", {1, encoderDim, 1}, f32),
                               multiArrayFeature("decoder", {1, hidden, 1}, f32)};
    joint.outputDescriptions = {multiArrayFeature("logits", {1, 1, 1, blank + 1}, f32)};
    models_.push_back(std::make_unique<ScriptedModel>(
        root / "joint.mlmodelc", joint,
        [](const MLFeatureProvider&, MLState*) { return ScriptedOutputs{}; }));
  }

  const std::filesystem::path& folder() const { return folder_.path(); }
  int stepPredictions() const { return models_[1]->predictionCount(); }
  int encoderPredictions() const { return models_[0]->predictionCount(); }

  // One step model call with inputs and state backings made beforehand, as the recognizer
  // makes them.
  void callStepModelAlone(int calls) {
    const auto model = platform::ml::MLModel::load(folder() / "decoder_joint.mlmodelc", {});
    auto frame = MLMultiArray::create({1, encoderDim, 1}, MLMultiArrayDataType::float32);
    const platform::ml::MLDictionaryFeatureProvider input(
        std::map<std::string, std::shared_ptr<MLMultiArray>>{
            {"token", MLMultiArray::create({1, 1}, MLMultiArrayDataType::int32, blank)},
            {"token_length", MLMultiArray::create({1}, MLMultiArrayDataType::int32, 1)},
            {"h_in", hOut_},
            {"c_in", cOut_},
            {"encoder", frame}});
    platform::ml::MLPredictionOptions options;
    options.outputBackings.emplace(
        "h_out", MLMultiArray::create({layers, 1, hidden}, MLMultiArrayDataType::float32));
    options.outputBackings.emplace(
        "c_out", MLMultiArray::create({layers, 1, hidden}, MLMultiArrayDataType::float32));
    for (int call = 0; call < calls; ++call) {
      benchmark::DoNotOptimize(model->prediction(input, options));
    }
  }

 private:
  static std::string tokenizerJson() {
    std::string json = "{";
    for (int token = 0; token < blank; ++token) {
      if (token > 0) json += ",";
      json += "\"" + std::to_string(token) + "\": \"\xE2\x96\x81w" + std::to_string(token) + "\"";
    }
    return json + "}";
  }

  // A token at every fourth frame of a chunk, once: the next step at that frame is blank.
  std::shared_ptr<MLMultiArray> logitsFor(const MLFeatureProvider& in) {
    const auto frame = static_cast<int>(std::lround(inputArray(in, "encoder").value(0)));
    const auto last = static_cast<int>(inputArray(in, "token").value(0));
    const int token = 1 + 97 * ((frame / tokenEvery_) % 10);
    if (frame % tokenEvery_ != 0 || last == token) return logits_[blank];
    return logits_[token];
  }

  int tokenEvery_;
  platform::testing::TemporaryFolder folder_;
  std::shared_ptr<MLMultiArray> encoded_;
  std::map<int, std::shared_ptr<MLMultiArray>> logits_;
  std::shared_ptr<MLMultiArray> hOut_;
  std::shared_ptr<MLMultiArray> cOut_;
  std::vector<std::unique_ptr<ScriptedModel>> models_;
};

std::vector<float> speechLike(int seconds) {
  std::vector<float> audio(static_cast<std::size_t>(seconds) * 16000);
  for (std::size_t n = 0; n < audio.size(); ++n) {
    audio[n] = static_cast<float>(0.3 * std::sin(0.07 * static_cast<double>(n)) *
                                  std::sin(0.0004 * static_cast<double>(n)));
  }
  return audio;
}

void feed(StreamingNemotronAsrManager& recognizer, std::span<const float> audio) {
  for (std::size_t at = 0; at < audio.size(); at += bufferSamples) {
    recognizer.appendSamples(
        audio.subspan(at, std::min<std::size_t>(bufferSamples, audio.size() - at)));
    recognizer.processBufferedAudio();
  }
}

void BM_NemotronLiveMinute(benchmark::State& state) {
  InstantNemotronModels models;
  StreamingNemotronAsrManager recognizer;
  recognizer.loadModelsFromDirectory(models.folder());
  const std::vector<float> audio = speechLike(60);
  double seconds = 0;
  int stepsBefore = models.stepPredictions();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    recognizer.reset();
    feed(recognizer, audio);
    benchmark::DoNotOptimize(recognizer.finish());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["share_of_audio_percent"] = 100.0 * seconds / iterations / 60.0;
  state.counters["step_calls_per_minute"] = (models.stepPredictions() - stepsBefore) / iterations;
}

void BM_NemotronStandInSteps(benchmark::State& state) {
  InstantNemotronModels models;
  const auto calls = static_cast<int>(state.range(0));
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    models.callStepModelAlone(calls);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["share_of_audio_percent"] =
      100.0 * seconds / static_cast<double>(state.iterations()) / 60.0;
}

// Allocations and step calls of a recognizer over `seconds` of audio, once warm, and what the
// stand-in step model allocates alone for as many calls.
struct NemotronAllocationRun {
  std::int64_t allocations = 0;
  std::int64_t steps = 0;
  std::int64_t standInAllocations = 0;
  std::int64_t chunks = 0;
};

NemotronAllocationRun nemotronAllocationRun(int tokenEvery, int seconds) {
  InstantNemotronModels models(tokenEvery);
  const std::vector<float> audio = speechLike(seconds + 2);
  StreamingNemotronAsrManager recognizer;
  recognizer.loadModelsFromDirectory(models.folder());
  feed(recognizer, std::span(audio).first(2 * 16000));  // warm
  NemotronAllocationRun run;
  const int stepsBefore = models.stepPredictions();
  const int chunksBefore = models.encoderPredictions();
  const std::int64_t before = allocationCount();
  feed(recognizer, std::span(audio).subspan(2 * 16000));
  run.allocations = allocationCount() - before;
  run.steps = models.stepPredictions() - stepsBefore;
  run.chunks = models.encoderPredictions() - chunksBefore;
  const std::int64_t standInBefore = allocationCount();
  models.callStepModelAlone(static_cast<int>(run.steps));
  run.standInAllocations = allocationCount() - standInBefore;
  return run;
}

void BM_NemotronAllocationsPerStep(benchmark::State& state) {
  for (auto _ : state) {
    const NemotronAllocationRun many = nemotronAllocationRun(2, 30);
    const NemotronAllocationRun few = nemotronAllocationRun(7, 30);
    const double perStep = static_cast<double>((many.allocations - many.standInAllocations) -
                                               (few.allocations - few.standInAllocations)) /
                           static_cast<double>(many.steps - few.steps);
    state.counters["step_calls"] = static_cast<double>(many.steps);
    state.counters["standin_per_step"] =
        static_cast<double>(many.standInAllocations) / static_cast<double>(many.steps);
    state.counters["recognizer_per_step"] = perStep;
    state.counters["recognizer_per_chunk"] =
        (static_cast<double>(few.allocations - few.standInAllocations) -
         perStep * static_cast<double>(few.steps)) /
        static_cast<double>(few.chunks);
  }
}

BENCHMARK(BM_NemotronLiveMinute)->Unit(benchmark::kMillisecond)->Iterations(3);
// A minute of the stream above is 54 chunks of 14 frames and 4 tokens: 972 step calls.
BENCHMARK(BM_NemotronStandInSteps)->Arg(972)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NemotronAllocationsPerStep)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
