#include "engine/asr/offline/canary/canary_manager.h"

#include <algorithm>
#include <limits>

#include "engine/asr/offline/canary/canary_config.h"
#include "engine/asr/offline/canary/canary_strided_reader.h"
#include "engine/asr/offline/decimal_text.h"
#include "engine/asr/offline/token_run_merge.h"
#include "engine/foundation/app_logger.h"
#include "engine/foundation/asr_error.h"
#include "engine/foundation/audio_converter.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {
namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

constexpr std::size_t canaryWindow = CanaryConfig::maxAudioSamples;
constexpr std::size_t canaryStride = CanaryConfig::maxAudioSamples - CanaryConfig::overlapSamples;
constexpr int canaryChannels = CanaryConfig::encoderHiddenSize;
constexpr int canaryFrames = CanaryConfig::encoderFrames;

const AppLogger& canaryManagerLog() {
  static const AppLogger logger("CanaryManager");
  return logger;
}

std::shared_ptr<MLMultiArray> canaryOutput(const platform::ml::MLFeatureProvider& output,
                                           const char* name) {
  const auto value = output.featureValue(name);
  return value ? value->multiArrayValue() : nullptr;
}

}  // namespace

CanaryManager::CanaryManager(CanaryModels models, std::vector<std::int32_t> prompt)
    : models_(std::move(models)), prompt_(std::move(prompt)) {}

std::unique_ptr<CanaryManager> CanaryManager::downloadAndLoad(CanaryPrecision precision,
                                                              const ProgressHandler& progress) {
  return std::make_unique<CanaryManager>(
      CanaryModels::downloadAndLoad(precision, progress),
      std::vector<std::int32_t>(CanaryConfig::defaultPrompt.begin(),
                                CanaryConfig::defaultPrompt.end()));
}

std::string CanaryManager::transcribeFile(const std::filesystem::path& url) {
  const std::vector<float> samples = AudioConverter().resampleAudioFile(url);
  return transcribeSamples(samples);
}

std::string CanaryManager::transcribeSamples(std::span<const float> samples) {
  const std::lock_guard lock(mutex_);
  const std::size_t n = samples.size();
  if (n <= canaryWindow) return cleanText(windowTokens(samples));
  std::vector<std::int64_t> joined;
  for (std::size_t start = 0;; start += canaryStride) {
    const std::size_t end = std::min(n, start + canaryWindow);
    const std::vector<std::int64_t> tokens = windowTokens(samples.subspan(start, end - start));
    if (start == 0) {
      joined = tokens;
    } else {
      // The join works on 32-bit ids; the decoder writes only 32-bit ids into its input.
      const std::vector<int> soFar(joined.begin(), joined.end());
      const std::vector<int> next(tokens.begin(), tokens.end());
      const std::vector<int> merged = longestCommonTokenRun(soFar, next, 32, 4);
      joined.assign(merged.begin(), merged.end());
    }
    if (start + canaryWindow >= n || start + canaryStride >= n) break;
  }
  return cleanText(joined);
}

std::vector<std::int64_t> CanaryManager::transcribeWindow(std::span<const float> samples) {
  const std::lock_guard lock(mutex_);
  return windowTokens(samples);
}

std::vector<std::int64_t> CanaryManager::windowTokens(std::span<const float> samples) {
  const auto [processed, processedLength] = preprocess(samples);
  const auto [encoder, encoderLength] = encode(processed, processedLength);
  const auto [embeddings, mask] = makeEncoderEmbeddings(*encoder, encoderLength);
  return decodeTokens(embeddings, mask);
}

std::pair<CanaryManager::Array, CanaryManager::Array> CanaryManager::preprocess(
    std::span<const float> samples) {
  const std::lock_guard lock(mutex_);
  std::size_t n = samples.size();
  if (n > canaryWindow) {
    canaryManagerLog().warning("Audio " + decimalText(static_cast<long long>(n)) +
                               " samples > 15 s window; truncating to " +
                               decimalText(static_cast<long long>(canaryWindow)));
    n = canaryWindow;
  }
  const auto signal = MLMultiArray::create({1, static_cast<std::int64_t>(canaryWindow)},
                                           MLMultiArrayDataType::float32);
  std::copy_n(samples.begin(), n, signal->data<float>());
  const auto length = MLMultiArray::create({1}, MLMultiArrayDataType::int32);
  length->data<std::int32_t>()[0] = static_cast<std::int32_t>(n);
  const auto output = models_.preprocessor->prediction(platform::ml::MLDictionaryFeatureProvider(
      std::map<std::string, Array>{{"audio_signal", signal}, {"audio_length", length}}));
  Array processed = canaryOutput(*output, "processed");
  Array processedLength = canaryOutput(*output, "processed_length");
  if (!processed || !processedLength || processedLength->count() < 1) {
    throw ASRError::processingFailed("Canary preprocessor produced no `processed`");
  }
  return {processed, processedLength};
}

std::pair<CanaryManager::Array, int> CanaryManager::encode(const Array& processed,
                                                           const Array& processedLength) {
  const std::lock_guard lock(mutex_);
  const auto length = MLMultiArray::create({1}, MLMultiArrayDataType::int32);
  length->data<std::int32_t>()[0] = static_cast<std::int32_t>(processedLength->value(0));
  const auto output = models_.encoder->prediction(platform::ml::MLDictionaryFeatureProvider(
      std::map<std::string, Array>{{"features", processed}, {"features_length", length}}));
  Array encoder = canaryOutput(*output, "encoder");
  if (!encoder) throw ASRError::processingFailed("Canary encoder produced no `encoder`");
  const Array encoderLength = canaryOutput(*output, "encoder_length");
  const int frames = encoderLength && encoderLength->count() > 0
                         ? static_cast<int>(encoderLength->value(0))
                         : canaryFrames;
  return {encoder, frames};
}

std::pair<CanaryManager::Array, CanaryManager::Array> CanaryManager::makeEncoderEmbeddings(
    const MLMultiArray& encoder, int encoderLength) {
  const auto& shape = encoder.shape();
  if (shape.size() < 3 || shape[1] < canaryChannels || shape[2] < canaryFrames) {
    throw ASRError::processingFailed("Canary encoder output must hold 1024 channels of 188 frames");
  }
  const std::int64_t s1 = encoder.strides()[1];
  const std::int64_t s2 = encoder.strides()[2];
  const CanaryStridedReader read(encoder);
  const auto embeddings =
      MLMultiArray::create({1, canaryFrames, canaryChannels}, MLMultiArrayDataType::float32);
  float* out = embeddings->data<float>();
  for (std::int64_t f = 0; f < canaryFrames; ++f) {
    for (std::int64_t c = 0; c < canaryChannels; ++c) {
      out[f * canaryChannels + c] = read(c * s1 + f * s2);
    }
  }
  const auto mask = MLMultiArray::create({1, canaryFrames}, MLMultiArrayDataType::float32);
  const int valid = std::clamp(encoderLength, 1, canaryFrames);
  std::fill_n(mask->data<float>(), valid, 1.0f);
  return {embeddings, mask};
}

std::vector<std::int64_t> CanaryManager::decodeTokens(const Array& embeddings,
                                                      const Array& encoderMask) {
  const std::lock_guard lock(mutex_);
  std::int64_t positions = CanaryConfig::maxDecodeLength;
  if (const auto* declared = models_.decoder->modelDescription().input("input_ids");
      declared && declared->multiArrayConstraint &&
      !declared->multiArrayConstraint->shape.empty() &&
      declared->multiArrayConstraint->shape.back() > 0) {
    positions = declared->multiArrayConstraint->shape.back();
  }
  const auto inputIds = MLMultiArray::create({1, positions}, MLMultiArrayDataType::int32);
  const auto decoderMask = MLMultiArray::create({1, positions}, MLMultiArrayDataType::float32);
  const std::int64_t promptCount =
      std::min<std::int64_t>(positions, static_cast<std::int64_t>(prompt_.size()));
  std::copy_n(prompt_.begin(), promptCount, inputIds->data<std::int32_t>());
  std::fill_n(decoderMask->data<float>(), promptCount, 1.0f);
  const auto hidden = MLMultiArray::create({1, canaryChannels}, MLMultiArrayDataType::float32);

  std::vector<std::int64_t> tokens;
  if (static_cast<std::int64_t>(prompt_.size()) >= positions) return tokens;
  const platform::ml::MLDictionaryFeatureProvider inputs(
      std::map<std::string, Array>{{"input_ids", inputIds},
                                   {"decoder_mask", decoderMask},
                                   {"encoder_embeddings", embeddings},
                                   {"encoder_mask", encoderMask}});
  const platform::ml::MLDictionaryFeatureProvider projectionInput(
      std::map<std::string, Array>{{"hidden", hidden}});
  for (std::int64_t p = promptCount; p < positions;) {
    const auto output = models_.decoder->prediction(inputs);
    const Array decoded = canaryOutput(*output, "decoder");
    if (!decoded) throw ASRError::processingFailed("Canary decoder produced no `decoder`");
    if (decoded->shape().size() < 3 || decoded->shape()[1] < positions ||
        decoded->shape()[2] < canaryChannels) {
      throw ASRError::processingFailed("Canary decoder output must hold 1024 values per position");
    }
    const std::int64_t s1 = decoded->strides()[1];
    const std::int64_t s2 = decoded->strides()[2];
    const CanaryStridedReader read(*decoded);
    float* row = hidden->data<float>();
    for (std::int64_t c = 0; c < canaryChannels; ++c) row[c] = read((p - 1) * s1 + c * s2);

    const auto projected = models_.projection->prediction(projectionInput);
    const Array logits = canaryOutput(*projected, "logits");
    if (!logits) throw ASRError::processingFailed("Canary projection produced no `logits`");
    const std::int64_t token = largestLogitIndex(*logits).first;
    if (token == CanaryConfig::eosTokenId) break;
    if (token > std::numeric_limits<std::int32_t>::max()) {
      throw ASRError::processingFailed("Canary projection chose an id past the decoder's range");
    }
    tokens.push_back(token);
    inputIds->data<std::int32_t>()[p] = static_cast<std::int32_t>(token);
    decoderMask->data<float>()[p] = 1.0f;
    ++p;
  }
  return tokens;
}

std::pair<std::int64_t, float> CanaryManager::largestLogitIndex(const MLMultiArray& array) {
  const CanaryStridedReader read(array);
  std::int64_t best = 0;
  float bestValue = -std::numeric_limits<float>::max();
  for (std::int64_t i = 0; i < array.count(); ++i) {
    const float value = read(array.memoryOffset(i));
    if (value > bestValue) {
      bestValue = value;
      best = i;
    }
  }
  return {best, bestValue};
}

}  // namespace corvane
