#include "engine/diarization/offline/testing/tone_speakers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "platform/ml/ml_model.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"

namespace corvane::testing {
namespace {

using platform::ml::MLFeatureProvider;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::inputArray;
using platform::ml::testing::multiArrayFeature;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;

constexpr float loudTone = 0.05f;

// The amplitude of each speaker's tone over samples [begin, end) of `samples`.
std::array<float, 3> toneLoudness(const float* samples, std::int64_t begin, std::int64_t end) {
  std::array<float, 3> loudness{};
  const std::int64_t n = end - begin;
  if (n <= 0) return loudness;
  for (std::size_t t = 0; t < loudness.size(); ++t) {
    const double omega = 2.0 * std::numbers::pi * toneFrequencies[t] / toneSampleRate;
    double re = 0.0;
    double im = 0.0;
    for (std::int64_t i = begin; i < end; ++i) {
      re += samples[i] * std::cos(omega * static_cast<double>(i));
      im += samples[i] * std::sin(omega * static_cast<double>(i));
    }
    loudness[t] = static_cast<float>(2.0 * std::hypot(re, im) / static_cast<double>(n));
  }
  return loudness;
}

std::vector<float> rowOf(const MLMultiArray& array, std::int64_t row, std::int64_t length) {
  std::vector<float> values(static_cast<std::size_t>(length));
  for (std::int64_t i = 0; i < length; ++i) {
    values[static_cast<std::size_t>(i)] = static_cast<float>(array.value(row * length + i));
  }
  return values;
}

// The powerset class of a set of active local speakers.
std::int64_t powersetClass(bool a, bool b, bool c) {
  const int count = a + b + c;
  if (count == 0) return 0;
  if (count == 1) return a ? 1 : b ? 2 : 3;
  if (count == 2) return !c ? 4 : !b ? 5 : 6;
  return 6;  // three at once is outside the seven-class model: two loudest are not tracked here
}

}  // namespace

std::vector<float> toneRecording(const std::vector<ToneTurn>& turns, double seconds) {
  std::vector<float> samples(static_cast<std::size_t>(seconds * toneSampleRate), 0.0f);
  for (const ToneTurn& turn : turns) {
    const double omega = 2.0 * std::numbers::pi * toneFrequencies[turn.speaker] / toneSampleRate;
    const auto first = static_cast<std::size_t>(turn.start * toneSampleRate);
    const auto last = std::min(samples.size(), static_cast<std::size_t>(turn.end * toneSampleRate));
    for (std::size_t i = first; i < last; ++i) {
      samples[i] += 0.3f * static_cast<float>(std::sin(omega * static_cast<double>(i)));
    }
  }
  return samples;
}

std::vector<DERSpeakerSegment> toneReference(const std::vector<ToneTurn>& turns) {
  std::vector<DERSpeakerSegment> reference;
  for (const ToneTurn& turn : turns) {
    reference.push_back({"speaker" + std::to_string(turn.speaker), turn.start, turn.end});
  }
  return reference;
}

ToneModels::ToneModels(const std::filesystem::path& folder, ToneModelOptions options)
    : options_(std::move(options)) {
  const auto add = [&](const std::string& name, MLModelDescription description,
                       platform::ml::testing::ScriptedFunction function) {
    scripted_.push_back(std::make_unique<ScriptedModel>(folder / name, std::move(description),
                                                        std::move(function)));
    return platform::ml::MLModel::load(folder / name);
  };

  MLModelDescription segmentation;
  segmentation.inputDescriptions = {
      multiArrayFeature("audio", {-1, 1, 160000}, MLMultiArrayDataType::float32)};
  segmentation.outputDescriptions = {multiArrayFeature("segments", {-1, toneSegmentationFrames, 7},
                                                       MLMultiArrayDataType::float32)};
  models_.segmentationModel =
      add("Segmentation.mlmodelc", segmentation, [this](const MLFeatureProvider& input, auto*) {
        const MLMultiArray& audio = inputArray(input, "audio");
        const std::int64_t batch = audio.shape()[0];
        const std::int64_t window = audio.shape()[2];
        const std::int64_t answered = options_.segmentationAnswers > 0
                                          ? std::min(batch, options_.segmentationAnswers)
                                          : batch;
        auto segments = MLMultiArray::create({answered, toneSegmentationFrames, 7},
                                             MLMultiArrayDataType::float32);
        const std::int64_t hop = window / toneSegmentationFrames;
        for (std::int64_t b = 0; b < answered; ++b) {
          const std::vector<float> samples = rowOf(audio, b, window);
          for (std::int64_t f = 0; f < toneSegmentationFrames; ++f) {
            const auto loud = toneLoudness(samples.data(), f * hop, (f + 1) * hop);
            const std::int64_t active =
                powersetClass(loud[0] > loudTone, loud[1] > loudTone, loud[2] > loudTone);
            for (std::int64_t k = 0; k < 7; ++k) {
              segments->setValue((b * toneSegmentationFrames + f) * 7 + k, k == active ? 8.0 : 0.0);
            }
          }
        }
        return ScriptedOutputs{{"segments", segments}};
      });

  MLModelDescription fbank;
  fbank.inputDescriptions = {
      multiArrayFeature("audio", {1, 1, 160000}, MLMultiArrayDataType::float32)};
  fbank.outputDescriptions = {
      multiArrayFeature("fbank_features", {1, 1, 3, 998}, MLMultiArrayDataType::float32)};
  models_.fbankModel = add("FBank.mlmodelc", fbank, [](const MLFeatureProvider& input, auto*) {
    const MLMultiArray& audio = inputArray(input, "audio");
    const std::int64_t length = audio.count();
    const std::vector<float> samples = rowOf(audio, 0, length);
    constexpr std::int64_t frames = 998;
    auto features = MLMultiArray::create({1, 1, 3, frames}, MLMultiArrayDataType::float32);
    for (std::int64_t f = 0; f < frames; ++f) {
      const auto loud =
          toneLoudness(samples.data(), std::min(f * 160, length), std::min(f * 160 + 400, length));
      for (std::int64_t t = 0; t < 3; ++t)
        features->setValue(t * frames + f, loud[static_cast<std::size_t>(t)]);
    }
    return ScriptedOutputs{{"fbank_features", features}};
  });

  MLModelDescription embedding;
  embedding.inputDescriptions = {
      multiArrayFeature("fbank_features", {1, 1, 3, 998}, MLMultiArrayDataType::float32),
      multiArrayFeature("weights", {1, toneWeightFrames}, MLMultiArrayDataType::float32)};
  embedding.outputDescriptions = {
      multiArrayFeature("embedding", {1, 256}, MLMultiArrayDataType::float32)};
  models_.embeddingModel = add(
      "Embedding.mlmodelc", embedding,
      [this, calls = 0](const MLFeatureProvider& input, auto*) mutable {
        if (options_.beforeEmbedding) options_.beforeEmbedding(++calls);
        const MLMultiArray& features = inputArray(input, "fbank_features");
        const MLMultiArray& weights = inputArray(input, "weights");
        constexpr std::int64_t frames = 998;
        std::array<double, 3> heard{};
        for (std::int64_t f = 0; f < frames; ++f) {
          const double weight = weights.value((f * toneWeightFrames) / frames);
          for (std::int64_t t = 0; t < 3; ++t)
            heard[static_cast<std::size_t>(t)] += weight * features.value(t * frames + f);
        }
        const auto loudest =
            static_cast<std::int64_t>(std::max_element(heard.begin(), heard.end()) - heard.begin());
        auto output = MLMultiArray::create({1, 256}, MLMultiArrayDataType::float32);
        for (std::int64_t i = 0; i < 256; ++i) {
          output->setValue(i, i / 40 == loudest ? 1.0 : 0.01 * std::sin(static_cast<double>(i)));
        }
        return ScriptedOutputs{{"embedding", output}};
      });

  MLModelDescription plda;
  plda.inputDescriptions = {
      multiArrayFeature("embeddings", {-1, 256}, MLMultiArrayDataType::float32)};
  plda.outputDescriptions = {multiArrayFeature("rho", {-1, 128}, MLMultiArrayDataType::float32)};
  models_.pldaRhoModel = add("PldaRho.mlmodelc", plda, [](const MLFeatureProvider& input, auto*) {
    const MLMultiArray& embeddings = inputArray(input, "embeddings");
    const std::int64_t m = embeddings.shape()[0];
    auto rho = MLMultiArray::create({m, 128}, MLMultiArrayDataType::float32);
    for (std::int64_t i = 0; i < m; ++i) {
      for (std::int64_t j = 0; j < 128; ++j) {
        const std::int64_t at[] = {i, j};
        rho->setValue(i * 128 + j, 3.0 * embeddings.value(at));
      }
    }
    return ScriptedOutputs{{"rho", rho}};
  });
  models_.pldaPsi.assign(128, 2.0);
}

ToneModels::~ToneModels() = default;

OfflineDiarizerModels ToneModels::models() const { return models_; }
int ToneModels::embeddingPredictions() const { return scripted_[2]->predictionCount(); }
int ToneModels::segmentationPredictions() const { return scripted_[0]->predictionCount(); }

}  // namespace corvane::testing
