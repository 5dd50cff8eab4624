#include "engine/tts/chatterbox/flow_vocoder_stages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/tts/chatterbox/chatterbox_error.h"
#include "engine/tts/chatterbox/multi_array_conversions.h"
#include "engine/tts/frontend/split_mix64.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_feature_provider.h"
#include "platform/ml/ml_feature_value.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/text/number_text.h"

namespace corvane {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

constexpr int kMelChannels = 80;
constexpr int kSourceChannels = 9;
constexpr int kSamplesPerFrame = 480;
constexpr std::size_t kSpeakerValues = 192;
// The largest single-precision value below pi.
constexpr float kFloatPi = 3.1415925F;

std::shared_ptr<MLMultiArray> int32Scalar(std::int32_t value) {
  return MLMultiArray::create({1}, MLMultiArrayDataType::int32, value);
}

}  // namespace

float chatterboxGaussian(std::uint64_t& rngState) {
  const double u1 = std::max(splitMix64Uniform(rngState), 1e-12);
  const double u2 = splitMix64Uniform(rngState);
  return static_cast<float>(std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2));
}

float chatterboxPhase(std::uint64_t& rngState) {
  const auto u = static_cast<float>(splitMix64Uniform(rngState));
  return (u + u) * kFloatPi - kFloatPi;
}

const MLMultiArray& chatterboxOutput(const platform::ml::MLFeatureProvider& outputs,
                                     std::string_view name, const std::string& missingMessage) {
  const auto value = outputs.featureValue(name);
  if (!value || !value->multiArrayValue()) {
    throw ChatterboxError::processingFailed(missingMessage);
  }
  return *value->multiArrayValue();
}

void requireValuesAtLeast(const MLMultiArray& array, std::string_view name, std::size_t minimum) {
  if (array.count() < static_cast<std::int64_t>(minimum)) {
    throw ChatterboxError::processingFailed(
        "output '" + std::string(name) + "' has " + platform::text::integerText(array.count()) +
        " values, expected at least " +
        platform::text::integerText(static_cast<std::int64_t>(minimum)));
  }
}

std::vector<float> readFloatsAtLeast(const MLMultiArray& array, std::string_view name,
                                     std::size_t minimum) {
  requireValuesAtLeast(array, name, minimum);
  return readFloats(array);
}

std::vector<float> runChatterboxFlow(const platform::ml::MLModel& flow,
                                     const ChatterboxTables::Voice& voice,
                                     std::span<const int> speechCodes, int tokenSlots,
                                     std::uint64_t& rngState) {
  const auto promptCount = static_cast<std::int64_t>(voice.promptTokens.size());
  const auto used = promptCount + static_cast<std::int64_t>(speechCodes.size());
  const std::int64_t frames = 2 * static_cast<std::int64_t>(tokenSlots);
  if (used > tokenSlots || voice.promptFeat.rows > frames ||
      voice.embedding.size() != kSpeakerValues) {
    throw ChatterboxError::processingFailed(
        "flow input exceeds its " + platform::text::integerText(tokenSlots) + " token slots");
  }
  auto tokens = MLMultiArray::create({1, tokenSlots}, MLMultiArrayDataType::int32);
  auto* tokenValues = tokens->data<std::int32_t>();
  std::copy(voice.promptTokens.begin(), voice.promptTokens.end(), tokenValues);
  std::copy(speechCodes.begin(), speechCodes.end(), tokenValues + promptCount);

  auto promptFeat = MLMultiArray::create({1, frames, kMelChannels}, MLMultiArrayDataType::float32);
  std::copy(voice.promptFeat.values.begin(), voice.promptFeat.values.end(),
            promptFeat->data<float>());
  auto embedding = MLMultiArray::create({1, static_cast<std::int64_t>(kSpeakerValues)},
                                        MLMultiArrayDataType::float32);
  std::copy(voice.embedding.begin(), voice.embedding.end(), embedding->data<float>());

  auto z = MLMultiArray::create({1, kMelChannels, frames}, MLMultiArrayDataType::float32);
  float* noise = z->data<float>();
  for (int channel = 0; channel < kMelChannels; ++channel) {
    for (std::int64_t frame = 0; frame < 2 * used; ++frame) {
      noise[channel * frames + frame] = chatterboxGaussian(rngState);
    }
  }
  const platform::ml::MLDictionaryFeatureProvider inputs(
      {{"tokens", platform::ml::MLFeatureValue(tokens)},
       {"token_len", platform::ml::MLFeatureValue(int32Scalar(static_cast<std::int32_t>(used)))},
       {"prompt_len",
        platform::ml::MLFeatureValue(int32Scalar(static_cast<std::int32_t>(promptCount)))},
       {"prompt_feat", platform::ml::MLFeatureValue(promptFeat)},
       {"embedding", platform::ml::MLFeatureValue(embedding)},
       {"z", platform::ml::MLFeatureValue(z)}});
  const auto outputs = flow.prediction(inputs);
  return readFloatsAtLeast(chatterboxOutput(*outputs, "mel", "flow output missing"), "mel",
                           static_cast<std::size_t>(kMelChannels * frames));
}

std::vector<float> runChatterboxVocoder(const platform::ml::MLModel& vocoder,
                                        std::span<const float> flowMel, int promptTokens,
                                        int frameCount, int frames, std::uint64_t& rngState) {
  const std::int64_t skipped = 2 * static_cast<std::int64_t>(promptTokens);
  if (skipped + frameCount > frames ||
      flowMel.size() < static_cast<std::size_t>(kMelChannels) * static_cast<std::size_t>(frames)) {
    throw ChatterboxError::processingFailed("vocoder input exceeds its " +
                                            platform::text::integerText(frames) + " frames");
  }
  auto mel = MLMultiArray::create({1, kMelChannels, frames}, MLMultiArrayDataType::float32);
  float* melValues = mel->data<float>();
  for (int channel = 0; channel < kMelChannels; ++channel) {
    const float* source = flowMel.data() + static_cast<std::int64_t>(channel) * frames + skipped;
    std::copy(source, source + frameCount, melValues + static_cast<std::int64_t>(channel) * frames);
  }
  auto phases = MLMultiArray::create({1, kSourceChannels, 1}, MLMultiArrayDataType::float32);
  for (int index = 1; index < kSourceChannels; ++index) {
    phases->data<float>()[index] = chatterboxPhase(rngState);
  }
  const std::int64_t noiseLength = static_cast<std::int64_t>(frames) * kSamplesPerFrame;
  auto noise =
      MLMultiArray::create({1, kSourceChannels, noiseLength}, MLMultiArrayDataType::float32);
  float* noiseValues = noise->data<float>();
  for (std::int64_t index = 0; index < kSourceChannels * noiseLength; ++index) {
    noiseValues[index] = chatterboxGaussian(rngState);
  }
  const platform::ml::MLDictionaryFeatureProvider inputs(
      {{"mel", platform::ml::MLFeatureValue(mel)},
       {"phase_vec", platform::ml::MLFeatureValue(phases)},
       {"noise", platform::ml::MLFeatureValue(noise)}});
  const auto outputs = vocoder.prediction(inputs);
  std::vector<float> samples =
      readFloats(chatterboxOutput(*outputs, "audio", "vocoder output missing"));
  const std::size_t wanted = static_cast<std::size_t>(frameCount) * kSamplesPerFrame;
  if (samples.size() > wanted) samples.resize(wanted);
  const std::size_t silent = std::min<std::size_t>(kSamplesPerFrame, samples.size());
  std::fill(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(silent), 0.0F);
  for (std::size_t index = 0; index < kSamplesPerFrame && kSamplesPerFrame + index < samples.size();
       ++index) {
    const float factor =
        (std::cos(static_cast<float>(index) * kFloatPi / -479.0F + kFloatPi) + 1.0F) * 0.5F;
    samples[kSamplesPerFrame + index] *= factor;
  }
  return samples;
}

}  // namespace corvane
