// The Cohere recognizer's hot paths, each against its floor, measured in one run:
// - the log-mel front end over 35 s against one bare FFTW pass over the same 3501 frames
//   (windowing and transform only); "ratio" is the front end's time over the bare pass (goal:
//   at most 2);
// - one decoder step with an instant scripted decoder against one copy of its 16 float16 caches;
//   "ratio" is a step's time over the copy's (goal: well below 1).
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/asr/offline/cohere/cohere_kv_cache_decoder.h"
#include "engine/asr/offline/cohere/cohere_mel_spectrogram.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"

namespace {

constexpr std::size_t cohereBenchSamples = 560000;

std::vector<float> cohereBenchAudio() {
  std::vector<float> samples(cohereBenchSamples);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = 0.2f * std::sin(0.013f * static_cast<float>(i)) + 0.01f * std::sin(0.9f * i);
  }
  return samples;
}

template <typename F>
double bestSeconds(F work, int rounds) {
  double best = 1e9;
  for (int pass = 0; pass < 3; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) work();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    best = std::min(best, elapsed.count() / rounds);
  }
  return best;
}

double bareFftwPass(const std::vector<float>& samples) {
  constexpr int n = 512;
  constexpr int hop = 160;
  std::vector<float> padded(samples.size() + n, 0.0f);
  std::copy(samples.begin(), samples.end(), padded.begin() + n / 2);
  std::vector<float> window(n, 0.5f);
  float* in = fftwf_alloc_real(n);
  fftwf_complex* out = fftwf_alloc_complex(n / 2 + 1);
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
  const int frames = static_cast<int>(samples.size() / hop) + 1;
  const double seconds = bestSeconds(
      [&] {
        for (int t = 0; t < frames; ++t) {
          const float* frame = padded.data() + static_cast<std::size_t>(t) * hop;
          for (int i = 0; i < n; ++i) in[i] = frame[i] * window[i];
          fftwf_execute(plan);
          benchmark::DoNotOptimize(out);
        }
      },
      5);
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
  return seconds;
}

void BM_CohereMel35Seconds(benchmark::State& state) {
  const corvane::CohereMelSpectrogram mel(corvane::CohereMelSpectrogram::Config{});
  const std::vector<float> samples = cohereBenchAudio();
  for (auto _ : state) benchmark::DoNotOptimize(mel.compute(samples));
  const double own = bestSeconds([&] { benchmark::DoNotOptimize(mel.compute(samples)); }, 5);
  state.counters["ratio"] = own / bareFftwPass(samples);
}
BENCHMARK(BM_CohereMel35Seconds)->Unit(benchmark::kMillisecond);

// A decoder that costs nothing: it hands back the same logits and caches every step.
class InstantCohereDecoder {
 public:
  InstantCohereDecoder() {
    using platform::ml::MLMultiArray;
    using platform::ml::MLMultiArrayDataType;
    using platform::ml::testing::multiArrayFeature;
    const auto f16 = MLMultiArrayDataType::float16;
    platform::ml::MLModelDescription description;
    description.inputDescriptions = {
        multiArrayFeature("input_id", {1, 1}, MLMultiArrayDataType::int32),
        multiArrayFeature("position_id", {1, 1}, MLMultiArrayDataType::int32),
        multiArrayFeature("encoder_hidden_states", {1, 438, 4}, MLMultiArrayDataType::float32),
        multiArrayFeature("cross_attention_mask", {1, 1, 1, 438}, f16),
        multiArrayFeature("attention_mask", {1, 1, 1, 108}, f16)};
    description.outputDescriptions = {multiArrayFeature("logits", {1, 1, 16384}, f16)};
    outputs_["logits"] = MLMultiArray::create({1, 1, 16384}, f16);
    for (int layer = 0; layer < 8; ++layer) {
      for (const char* kind : {"k", "v"}) {
        const std::string name = std::string(kind) + "_cache_" + std::to_string(layer);
        description.inputDescriptions.push_back(multiArrayFeature(name, {1, 8, 108, 128}, f16));
        description.outputDescriptions.push_back(
            multiArrayFeature(name + "_out", {1, 8, 108, 128}, f16));
        outputs_[name + "_out"] = MLMultiArray::create({1, 8, 108, 128}, f16);
      }
    }
    model_ = std::make_unique<platform::ml::testing::ScriptedModel>(
        "/bench/cohere_decoder.mlmodelc", description,
        [this](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
          return outputs_;
        });
  }

 private:
  platform::ml::testing::ScriptedOutputs outputs_;
  std::unique_ptr<platform::ml::testing::ScriptedModel> model_;
};

void BM_CohereDecoderStep(benchmark::State& state) {
  using platform::ml::MLMultiArray;
  using platform::ml::MLMultiArrayDataType;
  // Every logit 0: id 0 wins each step, so a decode runs all 108 positions.
  const InstantCohereDecoder instant;
  const auto decoder = platform::ml::MLModel::load("/bench/cohere_decoder.mlmodelc");
  const auto encoder = MLMultiArray::create({1, 438, 4}, MLMultiArrayDataType::float32);
  const auto decodeOnce = [&] {
    benchmark::DoNotOptimize(corvane::cohereDecode(
        encoder, 438, corvane::CohereAsrConfig::Language::english, 108, 0, *decoder, 1.0f, true));
  };
  for (auto _ : state) decodeOnce();
  const double step = bestSeconds(decodeOnce, 3) / 108.0;
  std::vector<std::uint16_t> from(16 * 8 * 108 * 128, 1);
  std::vector<std::uint16_t> to(from.size());
  const double copy = bestSeconds(
      [&] {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(std::uint16_t));
        benchmark::DoNotOptimize(to.data());
      },
      200);
  state.counters["ratio"] = step / copy;
}
BENCHMARK(BM_CohereDecoderStep)->Unit(benchmark::kMillisecond);

}  // namespace
