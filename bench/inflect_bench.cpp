// Inflect's host work for one chunk: 400 symbols of 5 frames (2000 frames in the 2048-frame
// bucket, 192 channels) through the synthesizer on scripted models that answer at once, against
// one copy of everything the chunk moves (the encoder's inputs and outputs, the latent and the
// waveform; goal: at most 2 times), and against that copy plus the latent's normal draws, which
// a seed must reproduce exactly and so bound the work from below.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/models/model_names.h"
#include "engine/models/testing/test_files.h"
#include "engine/tts/frontend/tts_multi_array.h"
#include "engine/tts/inflect/inflect_constants.h"
#include "engine/tts/inflect/inflect_model_store.h"
#include "engine/tts/inflect/inflect_noise_source.h"
#include "engine/tts/inflect/inflect_synthesizer.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"

namespace {

namespace C = corvane::InflectConstants;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;

constexpr std::int64_t kSymbols = 400;
constexpr std::int64_t kFramesPerSymbol = 5;
constexpr std::int64_t kFrames = kSymbols * kFramesPerSymbol;
constexpr std::int64_t kBucket = 2048;
constexpr std::int64_t kChannels = C::interChannels(corvane::InflectVariant::micro);
constexpr std::int64_t kPrior = kChannels * C::encoderTokens;
constexpr std::int64_t kAudio = kBucket * C::hopLength;

// The encoder's and the synthesizer's answers, made once and handed out as they are.
struct Answers {
  std::shared_ptr<MLMultiArray> mean =
      MLMultiArray::create({1, kChannels, C::encoderTokens}, MLMultiArrayDataType::float32, 0.1);
  std::shared_ptr<MLMultiArray> logStd =
      MLMultiArray::create({1, kChannels, C::encoderTokens}, MLMultiArrayDataType::float32, -1.0);
  std::shared_ptr<MLMultiArray> logw = MLMultiArray::create(
      {1, 1, C::encoderTokens}, MLMultiArrayDataType::float32, std::log(5.0) - 1e-3);
  std::shared_ptr<MLMultiArray> audio =
      MLMultiArray::create({1, kAudio}, MLMultiArrayDataType::float32, 0.25);
};

void synthesizerChunk(benchmark::State& state) {
  const platform::testing::TemporaryFolder folder;
  const auto repo = folder.path() / "inflect-v2-coreml" / "micro";
  Answers answers;
  std::vector<std::unique_ptr<ScriptedModel>> models;
  const auto add = [&](const std::string& name, ScriptedOutputs outputs) {
    corvane::testing::writeCompiledModel(repo / name);
    models.push_back(
        std::make_unique<ScriptedModel>(repo / name, platform::ml::MLModelDescription{},
                                        [outputs](const platform::ml::MLFeatureProvider&,
                                                  platform::ml::MLState*) { return outputs; }));
  };
  add(std::string(corvane::ModelNames::Inflect::encoderFile),
      {{"m_p", answers.mean}, {"logs_p", answers.logStd}, {"logw", answers.logw}});
  for (const int bucket : C::frameBuckets) {
    add(corvane::ModelNames::Inflect::synthesizerFile(bucket), {{"audio", answers.audio}});
  }
  auto store = std::make_shared<corvane::InflectModelStore>(
      corvane::InflectVariant::micro, folder.path(), platform::ml::MLComputeUnits::all);
  store->loadIfNeeded();
  const corvane::InflectSynthesizer synthesizer(store, corvane::InflectVariant::micro);
  const std::vector<std::int32_t> ids(kSymbols, 83);
  std::uint64_t seed = 1;
  for (auto _ : state) {
    auto samples = synthesizer.synthesize(ids, seed++, C::defaultNoiseScale, 1.0F);
    benchmark::DoNotOptimize(samples.data());
  }
}

// Every value the chunk moves, copied once: what the host cannot avoid handing over.
void oneCopyOfTheData(benchmark::State& state, bool drawNoise) {
  const std::vector<std::int32_t> tokens(C::encoderTokens, 83);
  const std::vector<float> mask(C::encoderTokens, 1.0F);
  const std::vector<float> prior(kPrior * 2 + C::encoderTokens, 0.1F);
  const std::vector<float> latent(kChannels * kBucket, 0.2F);
  const std::vector<float> audio(kAudio, 0.25F);
  std::vector<std::int32_t> tokensCopy(tokens.size());
  std::vector<float> maskCopy(mask.size());
  std::vector<float> priorCopy(prior.size());
  std::vector<float> latentCopy(latent.size());
  std::vector<float> audioCopy(kFrames * C::hopLength);
  std::uint64_t seed = 1;
  for (auto _ : state) {
    std::memcpy(tokensCopy.data(), tokens.data(), tokens.size() * sizeof(std::int32_t));
    std::memcpy(maskCopy.data(), mask.data(), mask.size() * sizeof(float));
    std::memcpy(priorCopy.data(), prior.data(), prior.size() * sizeof(float));
    std::memcpy(latentCopy.data(), latent.data(), latent.size() * sizeof(float));
    std::memcpy(audioCopy.data(), audio.data(), audioCopy.size() * sizeof(float));
    if (drawNoise) {
      corvane::InflectNoiseSource noise(seed++);
      for (std::int64_t i = 0; i < kChannels * kFrames; ++i) {
        latentCopy[static_cast<std::size_t>(i)] += noise.nextGaussian();
      }
    }
    benchmark::DoNotOptimize(latentCopy.data());
    benchmark::DoNotOptimize(audioCopy.data());
  }
}

void copyOnly(benchmark::State& state) { oneCopyOfTheData(state, false); }
void copyAndDraws(benchmark::State& state) { oneCopyOfTheData(state, true); }

BENCHMARK(synthesizerChunk)->Unit(benchmark::kMillisecond);
BENCHMARK(copyOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(copyAndDraws)->Unit(benchmark::kMillisecond);

}  // namespace
