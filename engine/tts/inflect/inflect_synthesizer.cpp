#include "engine/tts/inflect/inflect_synthesizer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "engine/tts/frontend/tts_multi_array.h"
#include "engine/tts/inflect/inflect_constants.h"
#include "engine/tts/inflect/inflect_error.h"
#include "engine/tts/inflect/inflect_model_store.h"
#include "engine/tts/inflect/inflect_noise_source.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/text/number_text.h"

namespace corvane {

namespace {

using platform::ml::MLModel;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

using Features = std::map<std::string, std::shared_ptr<MLMultiArray>>;

constexpr int kEncoderTokens = InflectConstants::encoderTokens;
constexpr int kFadeSamples =
    static_cast<int>(InflectConstants::edgeFadeMs * InflectConstants::sampleRate / 1000.0);

std::string floatText(float value) {
  char digits[32];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  return {digits, result.ptr};
}

std::shared_ptr<const platform::ml::MLFeatureProvider> predict(const MLModel& model,
                                                               const Features& features) {
  try {
    return model.prediction(platform::ml::MLDictionaryFeatureProvider(features));
  } catch (const std::exception& error) {
    throw InflectError::predictionFailed(error.what());
  }
}

// An output's values in the row-major order of its shape: the array's own storage when it is
// packed 32-bit floats, otherwise a converted copy read through its strides.
struct FloatOutput {
  std::shared_ptr<MLMultiArray> array;
  std::vector<float> converted;
  bool inPlace = false;

  std::span<const float> values() const {
    if (!inPlace) return converted;
    return {array->data<float>(), static_cast<std::size_t>(array->count())};
  }
};

// The named output, holding at least `minimumCount` values, or the model answered in a form the
// engine cannot index.
FloatOutput floatOutput(const platform::ml::MLFeatureProvider& result, const std::string& name,
                        std::int64_t minimumCount) {
  const auto value = result.featureValue(name);
  if (!value || !value->multiArrayValue()) {
    throw InflectError::predictionFailed("missing output '" + name + "'");
  }
  FloatOutput output{value->multiArrayValue(), {}};
  const MLMultiArray& array = *output.array;
  switch (array.dataType()) {
    case MLMultiArrayDataType::float16:
    case MLMultiArrayDataType::float32:
    case MLMultiArrayDataType::float64:
      break;
    default:
      throw InflectError::predictionFailed("unsupported dtype for '" + name + "'");
  }
  if (array.count() < minimumCount) {
    throw InflectError::predictionFailed(
        "output '" + name + "' holds " + platform::text::integerText(array.count()) +
        " values, expected " + platform::text::integerText(minimumCount));
  }
  output.inPlace = array.dataType() == MLMultiArrayDataType::float32 && array.isPacked();
  if (!output.inPlace) output.converted = TtsMultiArray::floats(array);
  return output;
}

// Whole frames per symbol: ceil(exp(logw) / speed) in 32-bit float. A product no signed 64-bit
// count holds (infinite, NaN or simply huge) counts as the largest count, and the total
// saturates there, so such a chunk is refused as too long instead of wrapping around.
std::vector<std::int64_t> frameCounts(std::span<const float> logw, std::size_t count, float speed,
                                      std::int64_t& total) {
  constexpr std::int64_t kUnbounded = std::numeric_limits<std::int64_t>::max();
  constexpr float kLimit = 0x1.0p63F;
  const float scale = 1.0F / speed;
  std::vector<std::int64_t> frames(count);
  total = 0;
  for (std::size_t index = 0; index < count; ++index) {
    const float product = std::ceil(std::exp(logw[index]) * scale);
    std::int64_t value = 0;
    if (!(product < kLimit)) {
      value = kUnbounded;
    } else if (product > 0) {
      value = static_cast<std::int64_t>(product);
    }
    frames[index] = value;
    total = value > kUnbounded - total ? kUnbounded : total + value;
  }
  return frames;
}

// The waveform cut to the frames spoken, faded in and out over 5 ms and clamped to [-1, 1]; a
// NaN sample comes out as -1.
std::vector<float> postProcessed(std::span<const float> audio, std::int64_t frames) {
  const auto limit = static_cast<std::size_t>(frames) * InflectConstants::hopLength;
  std::vector<float> samples(audio.begin(), audio.begin() + std::min(audio.size(), limit));
  const std::size_t count = samples.size();
  if (count >= 2) {
    const std::size_t length = std::min<std::size_t>(kFadeSamples, count / 2);
    for (std::size_t k = 0; k < length; ++k) {
      const float gain = static_cast<float>(k) / static_cast<float>(length);
      samples[k] *= gain;
      samples[count - 1 - k] *= gain;
    }
  }
  for (float& sample : samples) {
    sample = std::isnan(sample) ? -1.0F : std::clamp(sample, -1.0F, 1.0F);
  }
  return samples;
}

}  // namespace

InflectSynthesizer::InflectSynthesizer(std::shared_ptr<InflectModelStore> store,
                                       InflectVariant variant)
    : store_(std::move(store)), variant_(variant) {}

std::vector<float> InflectSynthesizer::synthesize(std::span<const std::int32_t> tokenIds,
                                                  std::uint64_t noiseSeed, float noiseScale,
                                                  float speed) const {
  const auto count = static_cast<std::int64_t>(tokenIds.size());
  if (count < 1 || count > kEncoderTokens) {
    throw InflectError::inputProcessingFailed("token count " + platform::text::integerText(count) +
                                              " out of range (1..." +
                                              platform::text::integerText(kEncoderTokens) + ")");
  }
  // Durations are divided by the speed: zero, a negative or a non-finite speed has no
  // meaningful frame count.
  if (!(speed > 0) || !std::isfinite(speed)) {
    throw InflectError::inputProcessingFailed("speed " + floatText(speed) +
                                              " is not a positive finite number");
  }
  std::vector<std::int32_t> tokens(kEncoderTokens, 0);
  std::vector<float> mask(kEncoderTokens, 0.0F);
  std::copy(tokenIds.begin(), tokenIds.end(), tokens.begin());
  std::fill_n(mask.begin(), count, 1.0F);

  const auto encoder = store_->encoderModel();
  if (!encoder) throw InflectError::notInitialized();
  const std::int64_t channels = InflectConstants::interChannels(variant_);
  const std::int64_t priorCount = channels * kEncoderTokens;
  const std::int64_t tokenShape[] = {1, kEncoderTokens};
  const std::int64_t maskShape[] = {1, 1, kEncoderTokens};
  const auto encoded = predict(*encoder, {{"tokens", TtsMultiArray::int32(tokens, tokenShape)},
                                          {"x_mask", TtsMultiArray::float32(mask, maskShape)}});
  const FloatOutput meanOutput = floatOutput(*encoded, "m_p", priorCount);
  const FloatOutput logStdOutput = floatOutput(*encoded, "logs_p", priorCount);
  const FloatOutput logwOutput = floatOutput(*encoded, "logw", count);
  const std::span<const float> mean = meanOutput.values();
  const std::span<const float> logStd = logStdOutput.values();

  std::int64_t totalFrames = 0;
  const std::vector<std::int64_t> frames =
      frameCounts(logwOutput.values(), tokenIds.size(), speed, totalFrames);
  if (totalFrames <= 0) {
    throw InflectError::inputProcessingFailed("predicted zero total duration");
  }
  if (totalFrames > InflectConstants::maxFrames) {
    throw InflectError::durationOverflow(totalFrames, InflectConstants::maxFrames);
  }
  const InflectModelStore::Bucket bucket = store_->synthesizer(totalFrames);
  const std::int64_t length = bucket.frames;

  // Written in place in the arrays the synthesizer reads; both start as zeros.
  const auto latentArray =
      MLMultiArray::create({1, channels, length}, MLMultiArrayDataType::float32);
  const auto frameMaskArray = MLMultiArray::create({1, 1, length}, MLMultiArrayDataType::float32);
  float* const latent = latentArray->data<float>();
  std::fill_n(frameMaskArray->data<float>(), totalFrames, 1.0F);
  InflectNoiseSource noise(noiseSeed);
  std::vector<float> deviation(static_cast<std::size_t>(channels));
  std::int64_t frame = 0;
  for (std::int64_t symbol = 0; symbol < count; ++symbol) {
    const std::int64_t symbolFrames = frames[static_cast<std::size_t>(symbol)];
    if (symbolFrames == 0) continue;
    for (std::int64_t c = 0; c < channels; ++c) {
      deviation[static_cast<std::size_t>(c)] =
          std::exp(logStd[static_cast<std::size_t>(c * kEncoderTokens + symbol)]);
    }
    for (std::int64_t step = 0; step < symbolFrames; ++step, ++frame) {
      for (std::int64_t c = 0; c < channels; ++c) {
        const float z = noise.nextGaussian();
        latent[c * length + frame] = mean[static_cast<std::size_t>(c * kEncoderTokens + symbol)] +
                                     z * deviation[static_cast<std::size_t>(c)] * noiseScale;
      }
    }
  }

  const auto synthesized =
      predict(*bucket.model, {{"z_p", latentArray}, {"y_mask", frameMaskArray}});
  const FloatOutput audio = floatOutput(*synthesized, "audio", 0);
  return postProcessed(audio.values(), totalFrames);
}

}  // namespace corvane
