// The end-of-utterance recognizer outside its models: 160 ms windows (80 ms shift) on scripted
// models that answer at once and hand the encoder's caches straight back, with a token on every
// other encoder frame.
//  - BM_EouWindowOverhead times ten minutes of windows; share_of_shift_percent is the time per
//    window as a share of the 80 ms each window advances the stream (the recognizer's own work:
//    log-mel features, arrays, decoding steps, bookkeeping).
//  - BM_EouCallbackGrowth times the first 100 windows with a partial callback and the last 100
//    of ten minutes of speech; late_over_early is their ratio (the callback gets the whole text,
//    rebuilt from every token so far).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/asr/streaming/streaming_eou_asr_manager.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"

namespace {

using corvane::StreamingChunkSize;
using corvane::StreamingEouAsrManager;
using platform::ml::MLFeatureProvider;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::inputArray;
using platform::ml::testing::multiArrayFeature;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;
using Clock = std::chrono::steady_clock;

constexpr int kHidden = 4;
constexpr int kFrames = 2;
constexpr int kShift = 1280;
constexpr int kWindowsInTenMinutes = 600 * 16000 / kShift;

std::shared_ptr<MLMultiArray> arrayOf(const MLFeatureProvider& input, const char* name) {
  return input.featureValue(name)->multiArrayValue();
}

// Instant end-of-utterance models under `folder`.
class InstantEouModels {
 public:
  explicit InstantEouModels(const std::filesystem::path& folder) {
    const auto f32 = MLMultiArrayDataType::float32;
    const auto i32 = MLMultiArrayDataType::int32;
    const std::vector<std::int64_t> state{1, 1, 640};
    MLModelDescription encoder;
    encoder.inputDescriptions = {multiArrayFeature("audio_signal", {1, 128, 17}, f32),
                                 multiArrayFeature("audio_length", {1}, i32),
                                 multiArrayFeature("pre_cache", {1, 128, 16}, f32),
                                 multiArrayFeature("cache_last_channel", {17, 1, 70, 512}, f32),
                                 multiArrayFeature("cache_last_time", {17, 1, 512, 8}, f32),
                                 multiArrayFeature("cache_last_channel_len", {1}, i32)};
    models_.push_back(std::make_unique<ScriptedModel>(
        folder / "streaming_encoder.mlmodelc", encoder,
        [windows = std::make_shared<int>(0)](const MLFeatureProvider& in, platform::ml::MLState*) {
          auto output = MLMultiArray::create({1, kHidden, kFrames}, MLMultiArrayDataType::float32);
          for (int f = 0; f < kFrames; ++f) {
            const std::int64_t index[] = {0, 0, f};
            output->setValue(index, *windows * kFrames + f);
          }
          ++*windows;
          return ScriptedOutputs{
              {"encoded_output", output},
              {"new_pre_cache", arrayOf(in, "pre_cache")},
              {"new_cache_last_channel", arrayOf(in, "cache_last_channel")},
              {"new_cache_last_time", arrayOf(in, "cache_last_time")},
              {"new_cache_last_channel_len", arrayOf(in, "cache_last_channel_len")}};
        }));
    MLModelDescription decoder;
    decoder.inputDescriptions = {
        multiArrayFeature("targets", {1, 1}, i32), multiArrayFeature("target_length", {1}, i32),
        multiArrayFeature("h_in", state, f32), multiArrayFeature("c_in", state, f32)};
    models_.push_back(std::make_unique<ScriptedModel>(
        folder / "decoder.mlmodelc", decoder,
        [](const MLFeatureProvider& in, platform::ml::MLState*) {
          auto projection = MLMultiArray::create({1, 640, 1}, MLMultiArrayDataType::float32,
                                                 inputArray(in, "targets").value(0));
          return ScriptedOutputs{{"decoder", projection},
                                 {"h_out", arrayOf(in, "h_in")},
                                 {"c_out", arrayOf(in, "c_in")}};
        }));
    MLModelDescription joint;
    joint.inputDescriptions = {multiArrayFeature("encoder_step", {1, kHidden, 1}, f32),
                               multiArrayFeature("decoder_step", {1, 640, 1}, f32)};
    models_.push_back(std::make_unique<ScriptedModel>(
        folder / "joint_decision.mlmodelc", joint,
        [](const MLFeatureProvider& in, platform::ml::MLState*) {
          const int frame = static_cast<int>(std::lround(inputArray(in, "encoder_step").value(0)));
          const int last = static_cast<int>(std::lround(inputArray(in, "decoder_step").value(0)));
          const int token = frame % 2 == 1 && last != 7 + frame % 5 ? 7 + frame % 5 : 1026;
          return ScriptedOutputs{
              {"token_id", MLMultiArray::create({1, 1, 1}, MLMultiArrayDataType::int32, token)}};
        }));
    std::ofstream(folder / "vocab.json")
        << R"({"7": "▁one", "8": "▁two", "9": "▁three", "10": "▁four", "11": "▁five"})";
  }

 private:
  std::vector<std::unique_ptr<ScriptedModel>> models_;
};

void BM_EouWindowOverhead(benchmark::State& state) {
  const platform::testing::TemporaryFolder folder;
  const InstantEouModels models(folder.path());
  for (auto _ : state) {
    StreamingEouAsrManager manager({}, StreamingChunkSize::ms160, 1280);
    manager.loadModelsFromDirectory(folder.path());
    manager.appendSilence(0.08);
    const auto started = Clock::now();
    for (int window = 0; window < kWindowsInTenMinutes; ++window) {
      manager.appendSilence(0.08);
      manager.processBufferedAudio();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    state.counters["share_of_shift_percent"] =
        seconds / kWindowsInTenMinutes / (kShift / 16000.0) * 100.0;
  }
}
BENCHMARK(BM_EouWindowOverhead)->Unit(benchmark::kSecond)->Iterations(1);

void BM_EouCallbackGrowth(benchmark::State& state) {
  const platform::testing::TemporaryFolder folder;
  const InstantEouModels models(folder.path());
  constexpr int kMeasured = 100;
  for (auto _ : state) {
    StreamingEouAsrManager manager({}, StreamingChunkSize::ms160, 1280);
    manager.loadModelsFromDirectory(folder.path());
    std::atomic<std::size_t> characters{0};
    manager.setPartialTranscriptCallback(
        [&characters](const std::string& text) { characters = text.size(); });
    manager.appendSilence(0.08);
    const auto windows = [&manager](int count) {
      const auto started = Clock::now();
      for (int window = 0; window < count; ++window) {
        manager.appendSilence(0.08);
        manager.processBufferedAudio();
      }
      return std::chrono::duration<double>(Clock::now() - started).count();
    };
    const double early = windows(kMeasured);
    windows(kWindowsInTenMinutes - 2 * kMeasured);
    const double late = windows(kMeasured);
    state.counters["early_ms_per_window"] = early / kMeasured * 1000.0;
    state.counters["late_ms_per_window"] = late / kMeasured * 1000.0;
    state.counters["late_over_early"] = late / early;
    state.counters["text_characters"] = static_cast<double>(characters.load());
  }
}
BENCHMARK(BM_EouCallbackGrowth)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
