#include "engine/tts/supertonic3/supertonic3_synthesizer.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/tts/supertonic3/supertonic3_constants.h"
#include "engine/tts/supertonic3/supertonic3_error.h"
#include "engine/tts/supertonic3/supertonic3_model_store.h"
#include "engine/tts/supertonic3/supertonic3_multi_array.h"
#include "engine/tts/supertonic3/supertonic3_unicode_processor.h"
#include "engine/tts/supertonic3/supertonic3_voice_style.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/text/number_text.h"

namespace corvane {

namespace {

using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureType;
using platform::ml::MLModel;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using ArrayMap = std::map<std::string, std::shared_ptr<MLMultiArray>>;

std::shared_ptr<MLMultiArray> requiredOutput(const MLFeatureProvider& outputs,
                                             const std::string& stage, const std::string& name) {
  const auto value = outputs.featureValue(name);
  if (!value || value->type() != MLFeatureType::multiArray || !value->multiArrayValue()) {
    throw Supertonic3Error::inferenceFailed(stage, "missing '" + name + "' output");
  }
  return value->multiArrayValue();
}

// A style's dims with the batch entry set to 1; no dims is a single value.
std::vector<std::int64_t> styleShape(const std::vector<std::int64_t>& dims) {
  if (dims.empty()) return {1};
  std::vector<std::int64_t> shape = dims;
  shape.front() = 1;
  return shape;
}

std::int32_t saturatedInt32(std::int64_t id) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      id, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The durations the pipeline turns into sample counts: a value that is not finite, or whose
// audio would not fit a 32-bit count, would make those conversions meaningless.
void checkDurations(std::span<const float> durations, int sampleRate) {
  for (const float duration : durations) {
    const double samples = static_cast<double>(duration) * sampleRate;
    if (!std::isfinite(duration) || samples > std::numeric_limits<std::int32_t>::max()) {
      throw Supertonic3Error::inferenceFailed("duration_predictor",
                                              "predicted duration is not a usable length of audio");
    }
  }
}

std::int64_t truncatedSamples(float duration, int sampleRate) {
  return static_cast<std::int64_t>(static_cast<float>(sampleRate) * duration);
}

}  // namespace

double supertonic3SystemUniform() {
  std::array<unsigned char, 3> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got > 0) filled += static_cast<std::size_t>(got);
  }
  const std::uint32_t bits =
      (std::uint32_t{bytes[0]} << 16) | (std::uint32_t{bytes[1]} << 8) | std::uint32_t{bytes[2]};
  return static_cast<double>(bits) / 16777216.0;
}

Supertonic3Synthesizer::Supertonic3Synthesizer(
    std::shared_ptr<Supertonic3ModelStore> store,
    std::shared_ptr<const Supertonic3UnicodeProcessor> processor, Supertonic3UniformSource uniform)
    : store_(std::move(store)), processor_(std::move(processor)), uniform_(std::move(uniform)) {}

std::shared_ptr<MLMultiArray> Supertonic3Synthesizer::makeTensor(
    std::span<const float> values, std::span<const std::int64_t> shape) {
  try {
    return Supertonic3MultiArray::makeFloat32(values, shape);
  } catch (const std::exception& error) {
    throw Supertonic3Error::invalidTensorShape(
        "tensor", supertonic3ShapeText(shape),
        "len=" + platform::text::integerText(static_cast<std::int64_t>(values.size())) + " (" +
            error.what() + ")");
  }
}

std::shared_ptr<MLMultiArray> Supertonic3Synthesizer::makeTensor(
    std::span<const std::int32_t> values, std::span<const std::int64_t> shape) {
  try {
    return Supertonic3MultiArray::makeInt32(values, shape);
  } catch (const std::exception& error) {
    throw Supertonic3Error::invalidTensorShape(
        "tensor", supertonic3ShapeText(shape),
        "len=" + platform::text::integerText(static_cast<std::int64_t>(values.size())) + " (" +
            error.what() + ")");
  }
}

std::shared_ptr<MLFeatureProvider> Supertonic3Synthesizer::predict(const std::string& stage,
                                                                   const MLModel& model,
                                                                   const ArrayMap& inputs) {
  std::unique_ptr<platform::ml::MLDictionaryFeatureProvider> provider;
  try {
    provider = std::make_unique<platform::ml::MLDictionaryFeatureProvider>(inputs);
  } catch (const std::exception& error) {
    throw Supertonic3Error::inferenceFailed(stage,
                                            std::string("feature provider: ") + error.what());
  }
  try {
    return model.prediction(*provider);
  } catch (const std::exception& error) {
    throw Supertonic3Error::inferenceFailed(stage, error.what());
  }
}

std::shared_ptr<MLMultiArray> Supertonic3Synthesizer::conformLatent(
    const std::shared_ptr<MLMultiArray>& array, std::span<const std::int64_t> shape) {
  std::int64_t count = 1;
  for (const std::int64_t dim : shape) count *= dim;
  if (count != array->count()) {
    throw Supertonic3Error::invalidTensorShape(
        "vector_estimator", supertonic3ShapeText(shape),
        "count=" + platform::text::integerText(array->count()));
  }
  if (array->dataType() == MLMultiArrayDataType::float32 && array->isPacked() &&
      std::equal(array->shape().begin(), array->shape().end(), shape.begin(), shape.end())) {
    return array;
  }
  return Supertonic3MultiArray::makeFloat32(Supertonic3MultiArray::toFloatArray(*array), shape);
}

std::vector<float> Supertonic3Synthesizer::makeLatentMask(
    std::span<const std::int64_t> latentLengths, std::int64_t length) {
  const std::int64_t width = std::max<std::int64_t>(length, 0);
  std::vector<float> mask(latentLengths.size() * static_cast<std::size_t>(width), 0.0F);
  for (std::size_t item = 0; item < latentLengths.size(); ++item) {
    const std::int64_t ones = std::clamp<std::int64_t>(latentLengths[item], 0, width);
    std::fill_n(mask.begin() + static_cast<std::ptrdiff_t>(item * width), ones, 1.0F);
  }
  return mask;
}

Supertonic3Synthesizer::NoisyLatent Supertonic3Synthesizer::sampleNoisyLatent(
    std::span<const float> durations, int sampleRate, int baseChunkSize, int chunkCompressFactor,
    int latentDim, const Supertonic3UniformSource& uniform) {
  NoisyLatent latent;
  latent.batch = static_cast<std::int64_t>(durations.size());
  const float maxDuration =
      durations.empty() ? 0.0F : *std::max_element(durations.begin(), durations.end());
  const std::int64_t wavLengthMax = truncatedSamples(maxDuration, sampleRate);
  const std::int64_t chunkSize = static_cast<std::int64_t>(baseChunkSize) * chunkCompressFactor;
  latent.latentLength = wavLengthMax == 0 ? 0 : (wavLengthMax + chunkSize - 1) / chunkSize;
  latent.channels = static_cast<std::int64_t>(latentDim) * chunkCompressFactor;
  const std::int64_t perItem = latent.channels * latent.latentLength;
  latent.noise.resize(static_cast<std::size_t>(latent.batch * perItem));
  for (float& value : latent.noise) {
    const double u1 = std::max(uniform(), 0.0001);
    const double u2 = uniform();
    value = static_cast<float>(std::cos(6.283185 * u2) * std::sqrt(-2.0 * std::log(u1)));
  }
  std::vector<std::int64_t> latentLengths;
  for (const float duration : durations) {
    const std::int64_t wavLength = truncatedSamples(duration, sampleRate);
    latentLengths.push_back((wavLength + chunkSize - 1) / chunkSize);
  }
  latent.latentMask = makeLatentMask(latentLengths, latent.latentLength);
  for (std::int64_t item = 0; item < latent.batch; ++item) {
    const std::int64_t valid = std::max<std::int64_t>(latentLengths[item], 0);
    for (std::int64_t channel = 0; channel < latent.channels; ++channel) {
      for (std::int64_t t = valid; t < latent.latentLength; ++t) {
        latent.noise[static_cast<std::size_t>(item * perItem + channel * latent.latentLength + t)] =
            0.0F;
      }
    }
  }
  return latent;
}

Supertonic3Synthesizer::ChunkAudio Supertonic3Synthesizer::synthesizeChunk(
    const std::string& text, const std::string& language, const Supertonic3VoiceStyle& voiceStyle,
    int steps, float speed) const {
  constexpr std::int64_t rowLength = Supertonic3Constants::maxTextLength;
  const auto encoded = processor_->process({text}, {language});
  std::vector<std::int32_t> ids;
  ids.reserve(rowLength);
  for (const std::int64_t id : encoded.textIds.front()) ids.push_back(saturatedInt32(id));
  const std::array<std::int64_t, 2> idShape{1, rowLength};
  const std::array<std::int64_t, 3> maskShape{1, 1, rowLength};
  const auto textIds = makeTensor(std::span<const std::int32_t>(ids), idShape);
  const auto textMask =
      makeTensor(std::span<const float>(encoded.textMask.front().front()), maskShape);
  const auto styleTtl =
      makeTensor(std::span<const float>(voiceStyle.ttlValues), styleShape(voiceStyle.ttlDims));
  const auto styleDp =
      makeTensor(std::span<const float>(voiceStyle.dpValues), styleShape(voiceStyle.dpDims));

  const auto durationOutputs =
      predict("duration_predictor", *store_->durationPredictor(),
              {{"text_ids", textIds}, {"text_mask", textMask}, {"style_dp", styleDp}});
  std::vector<float> durations = Supertonic3MultiArray::toFloatArray(
      *requiredOutput(*durationOutputs, "duration_predictor", "duration"));
  const float effectiveSpeed = std::max(speed, Supertonic3Constants::minimumSpeed);
  for (float& duration : durations) {
    duration = std::max(duration / effectiveSpeed, Supertonic3Constants::minimumSpeed);
  }

  const auto textOutputs =
      predict("text_encoder", *store_->textEncoder(),
              {{"text_ids", textIds}, {"text_mask", textMask}, {"style_ttl", styleTtl}});
  const auto textEmbedding = requiredOutput(*textOutputs, "text_encoder", "text_emb");

  const Supertonic3Config config = store_->config();
  checkDurations(durations, config.ae.sampleRate);
  NoisyLatent latent =
      sampleNoisyLatent(durations, config.ae.sampleRate, config.ae.baseChunkSize,
                        config.ttl.chunkCompressFactor, config.ttl.latentDim, uniform_);
  const std::int64_t B = latent.batch;
  const std::int64_t C = latent.channels;
  const std::int64_t T = latent.latentLength;

  const auto estimator = store_->vectorEstimator(T);
  const std::int64_t Tb = estimator.latentLength;
  if (Tb > T) {
    std::vector<float> padded(static_cast<std::size_t>(C * Tb), 0.0F);
    for (std::int64_t channel = 0; channel < C; ++channel) {
      std::copy_n(latent.noise.begin() + static_cast<std::ptrdiff_t>(channel * T), T,
                  padded.begin() + static_cast<std::ptrdiff_t>(channel * Tb));
    }
    latent.noise = std::move(padded);
    latent.latentMask.resize(static_cast<std::size_t>(Tb), 0.0F);
  }
  const std::array<std::int64_t, 3> latentShape{B, C, Tb};
  const std::array<std::int64_t, 3> latentMaskShape{B, 1, Tb};
  auto noisyLatent = makeTensor(std::span<const float>(latent.noise), latentShape);
  const auto latentMask = makeTensor(std::span<const float>(latent.latentMask), latentMaskShape);

  const std::array<std::int64_t, 1> scalarShape{1};
  const float totalStep = static_cast<float>(steps);
  const auto totalStepArray = makeTensor(std::span<const float>(&totalStep, 1), scalarShape);
  for (int step = 0; step < steps; ++step) {
    const float currentStep = static_cast<float>(step);
    const auto stepOutputs =
        predict("vector_estimator", *estimator.model,
                {{"noisy_latent", noisyLatent},
                 {"text_emb", textEmbedding},
                 {"style_ttl", styleTtl},
                 {"latent_mask", latentMask},
                 {"text_mask", textMask},
                 {"current_step", makeTensor(std::span<const float>(&currentStep, 1), scalarShape)},
                 {"total_step", totalStepArray}});
    noisyLatent = conformLatent(requiredOutput(*stepOutputs, "vector_estimator", "denoised_latent"),
                                latentShape);
  }

  std::shared_ptr<MLMultiArray> vocoderLatent = noisyLatent;
  if (Tb != T) {
    const std::vector<float> values = Supertonic3MultiArray::toFloatArray(*noisyLatent);
    std::vector<float> kept(static_cast<std::size_t>(C * T));
    for (std::int64_t channel = 0; channel < C; ++channel) {
      std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(channel * Tb), T,
                  kept.begin() + static_cast<std::ptrdiff_t>(channel * T));
    }
    const std::array<std::int64_t, 3> vocoderShape{B, C, T};
    vocoderLatent = makeTensor(std::span<const float>(kept), vocoderShape);
  }
  const auto vocoderOutputs = predict("vocoder", *store_->vocoder(), {{"latent", vocoderLatent}});
  std::vector<float> samples =
      Supertonic3MultiArray::toFloatArray(*requiredOutput(*vocoderOutputs, "vocoder", "wav"));

  const float firstDuration = durations.empty() ? 0.0F : durations.front();
  const std::int64_t wanted =
      std::min<std::int64_t>(static_cast<std::int64_t>(samples.size()),
                             truncatedSamples(firstDuration, config.ae.sampleRate));
  if (wanted >= 1) samples.resize(static_cast<std::size_t>(wanted));
  return {std::move(samples), firstDuration};
}

}  // namespace corvane
