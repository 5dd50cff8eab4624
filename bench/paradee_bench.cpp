// Paradee's host work for one chunk: 120 tokens of 4 frames (480 frames, 288,000 samples, 12 s)
// with instant scripted models, so what is measured is the engine's own work: the input ids,
// reading the three text outputs, the frame counts, the expanded features, the noise and reading
// the audio. Against one copy of the acoustic model's inputs and output into arrays made
// beforehand (the aim was at most 2 times). The Gaussian noise, which no copy stands for, is
// measured on its own: it is most of the chunk's work.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/tts/paradee/paradee_constants.h"
#include "engine/tts/paradee/paradee_noise.h"
#include "engine/tts/paradee/paradee_synthesizer.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/testing/scripted_model.h"

namespace {

namespace C = corvane::ParadeeConstants;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

constexpr std::int64_t kTokens = 120;
constexpr std::int64_t kFramesPerToken = 4;
constexpr std::int64_t kFrames = kTokens * kFramesPerToken;
constexpr std::int64_t kSamples = kFrames * C::samplesPerFrame;

std::shared_ptr<MLMultiArray> filled(std::vector<std::int64_t> shape, double value) {
  return MLMultiArray::create(std::move(shape), MLMultiArrayDataType::float32, value);
}

// Models that answer at once with outputs made beforehand.
struct InstantParadeeModels {
  InstantParadeeModels()
      : duration(filled({1, kTokens}, kFramesPerToken)),
        d(filled({1, C::prosodyChannels, kTokens}, 0.5)),
        asrTok(filled({1, C::textChannels, kTokens}, 0.25)),
        audio(filled({1, kSamples}, 0.0)),
        text("/paradee-bench/ParadeeText.mlmodelc", {},
             [this](const auto&, auto*) {
               return platform::ml::testing::ScriptedOutputs{
                   {"duration", duration}, {"d", d}, {"asr_tok", asrTok}};
             }),
        acoustic("/paradee-bench/ParadeeAcoustic.mlmodelc", {},
                 [this](const auto&, auto*) {
                   return platform::ml::testing::ScriptedOutputs{{"audio", audio}};
                 }),
        textModel(platform::ml::MLModel::load("/paradee-bench/ParadeeText.mlmodelc")),
        acousticModel(platform::ml::MLModel::load("/paradee-bench/ParadeeAcoustic.mlmodelc")) {}

  std::shared_ptr<MLMultiArray> duration;
  std::shared_ptr<MLMultiArray> d;
  std::shared_ptr<MLMultiArray> asrTok;
  std::shared_ptr<MLMultiArray> audio;
  platform::ml::testing::ScriptedModel text;
  platform::ml::testing::ScriptedModel acoustic;
  std::shared_ptr<platform::ml::MLModel> textModel;
  std::shared_ptr<platform::ml::MLModel> acousticModel;
};

void chunkHostWork(benchmark::State& state) {
  const InstantParadeeModels models;
  std::vector<std::int32_t> ids(kTokens, 7);
  ids.front() = 0;
  ids.back() = 0;
  for (auto _ : state) {
    auto samples = corvane::ParadeeSynthesizer::synthesizeChunk(ids, 42, *models.textModel,
                                                                *models.acousticModel, 1.0F);
    benchmark::DoNotOptimize(samples.data());
  }
}

// The acoustic model's three inputs copied once into arrays made beforehand, and its output
// copied once out: the least any engine does with them.
void oneCopyOfTheInputs(benchmark::State& state) {
  const std::vector<float> en(C::prosodyChannels * kFrames, 0.5F);
  const std::vector<float> asr(C::textChannels * kFrames, 0.25F);
  const std::vector<float> noise(kSamples, 0.1F);
  const auto audio = filled({1, kSamples}, 0.0);
  const auto enArray = filled({1, C::prosodyChannels, kFrames}, 0.0);
  const auto asrArray = filled({1, C::textChannels, kFrames}, 0.0);
  const auto noiseArray = filled({1, 1, kSamples}, 0.0);
  std::vector<float> out(kSamples);
  for (auto _ : state) {
    std::memcpy(enArray->dataPointer(), en.data(), en.size() * sizeof(float));
    std::memcpy(asrArray->dataPointer(), asr.data(), asr.size() * sizeof(float));
    std::memcpy(noiseArray->dataPointer(), noise.data(), noise.size() * sizeof(float));
    std::memcpy(out.data(), audio->dataPointer(), out.size() * sizeof(float));
    benchmark::DoNotOptimize(enArray->dataPointer());
    benchmark::DoNotOptimize(asrArray->dataPointer());
    benchmark::DoNotOptimize(noiseArray->dataPointer());
    benchmark::DoNotOptimize(out.data());
  }
}

void noiseOfTheChunk(benchmark::State& state) {
  std::vector<float> noise(kSamples);
  for (auto _ : state) {
    corvane::ParadeeNoise::fill(42, noise);
    benchmark::DoNotOptimize(noise.data());
  }
}

BENCHMARK(chunkHostWork)->Unit(benchmark::kMicrosecond);
BENCHMARK(oneCopyOfTheInputs)->Unit(benchmark::kMicrosecond);
BENCHMARK(noiseOfTheChunk)->Unit(benchmark::kMicrosecond);

}  // namespace
