#include "engine/asr/offline/sensevoice/sensevoice_manager.h"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>

#include "engine/asr/offline/best_token_per_frame.h"
#include "engine/asr/offline/decimal_text.h"
#include "engine/asr/offline/scaled_waveform.h"
#include "engine/asr/offline/special_tokens.h"
#include "engine/asr/vocabulary/ctc_decoding.h"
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

constexpr int senseVoiceFeatures = SenseVoiceConfig::featureDimension;
constexpr std::array<std::string_view, 6> senseVoiceLanguageTags{"zh", "en", "yue",
                                                                 "ja", "ko", "nospeech"};

const AppLogger& senseVoiceManagerLog() {
  static const AppLogger logger("SenseVoiceManager");
  return logger;
}

std::shared_ptr<MLMultiArray> senseVoiceScalar(std::int32_t value) {
  auto array = MLMultiArray::create({1}, MLMultiArrayDataType::int32);
  array->data<std::int32_t>()[0] = value;
  return array;
}

std::shared_ptr<MLMultiArray> senseVoiceOutput(const platform::ml::MLFeatureProvider& output,
                                               const char* name, const char* failure) {
  const auto value = output.featureValue(name);
  auto array = value ? value->multiArrayValue() : nullptr;
  if (!array) throw ASRError::processingFailed(failure);
  return array;
}

std::string senseVoiceTrim(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && (text[first] == ' ' || text[first] == '\t')) ++first;
  while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
  return std::string(text.substr(first, last - first));
}

}  // namespace

SenseVoiceManager::SenseVoiceManager(SenseVoiceModels models, std::int32_t language,
                                     std::int32_t textNorm)
    : models_(std::move(models)), language_(language), textNorm_(textNorm) {}

std::unique_ptr<SenseVoiceManager> SenseVoiceManager::downloadAndLoad(
    SenseVoiceEncoderPrecision precision, const ProgressHandler& progress) {
  return std::make_unique<SenseVoiceManager>(SenseVoiceModels::downloadAndLoad(precision, progress),
                                             SenseVoiceConfig::defaultLanguage,
                                             SenseVoiceConfig::defaultTextNorm);
}

std::string SenseVoiceManager::transcribeFile(const std::filesystem::path& url) {
  const std::vector<float> samples = AudioConverter().resampleAudioFile(url);
  return transcribeDetailed(samples).text;
}

std::string SenseVoiceManager::transcribeSamples(std::span<const float> samples) {
  return transcribeDetailed(samples).text;
}

SenseVoiceTranscription SenseVoiceManager::transcribeDetailed(std::span<const float> samples) {
  const std::lock_guard lock(mutex_);
  const Array features = preprocess(samples);
  const auto [logits, valid] = encode(*features);
  return splitTags(decodeCtc(*logits, valid));
}

SenseVoiceTranscription SenseVoiceManager::splitTags(std::string_view decoded) {
  SenseVoiceTranscription result;
  result.tags = specialTokenNames(decoded);
  result.text = senseVoiceTrim(withoutSpecialTokens(decoded));
  for (const std::string& tag : result.tags) {
    if (std::find(senseVoiceLanguageTags.begin(), senseVoiceLanguageTags.end(), tag) !=
        senseVoiceLanguageTags.end()) {
      result.language = tag;
      break;
    }
  }
  if (!result.language && !result.tags.empty()) result.language = result.tags.front();
  return result;
}

SenseVoiceManager::Array SenseVoiceManager::preprocess(std::span<const float> samples) {
  const std::lock_guard lock(mutex_);
  const auto waveform = scaledWaveform(samples, SenseVoiceConfig::waveformScale);
  const auto output = models_.preprocessor->prediction(platform::ml::MLDictionaryFeatureProvider(
      std::map<std::string, Array>{{"waveform", waveform}}));
  return senseVoiceOutput(*output, "features", "SenseVoice preprocessor produced no `features`");
}

std::pair<SenseVoiceManager::Array, int> SenseVoiceManager::encode(const MLMultiArray& features) {
  const std::lock_guard lock(mutex_);
  const auto& shape = features.shape();
  if (shape.size() != 3 || shape[2] != senseVoiceFeatures) {
    throw ASRError::processingFailed("SenseVoice preprocessor features must be [1, T, 560]");
  }
  int frames = static_cast<int>(std::min<std::int64_t>(shape[1], 1 << 30));
  if (frames > SenseVoiceConfig::maxFrames) {
    senseVoiceManagerLog().warning("Audio exceeds max length; truncating " + decimalText(frames) +
                                   " \xE2\x86\x92 " + decimalText(SenseVoiceConfig::maxFrames) +
                                   " frames");
    frames = SenseVoiceConfig::maxFrames;
  }
  const int bucket = SenseVoiceConfig::bucket(frames);
  const std::int64_t values = static_cast<std::int64_t>(frames) * senseVoiceFeatures;
  const auto speech =
      MLMultiArray::create({1, bucket, senseVoiceFeatures}, MLMultiArrayDataType::float32);
  float* out = speech->data<float>();
  if (features.dataType() == MLMultiArrayDataType::float32 && features.isPacked()) {
    std::copy_n(features.data<float>(), values, out);
  } else {
    for (std::int64_t i = 0; i < values; ++i) {
      out[i] = static_cast<float>(features.valueAtOffset(features.memoryOffset(i)));
    }
  }
  const auto output = models_.encoder->prediction(platform::ml::MLDictionaryFeatureProvider(
      std::map<std::string, Array>{{"speech", speech},
                                   {"speech_lengths", senseVoiceScalar(frames)},
                                   {"language", senseVoiceScalar(language_)},
                                   {"textnorm", senseVoiceScalar(textNorm_)}}));
  const Array logits =
      senseVoiceOutput(*output, "ctc_logits", "SenseVoice encoder produced no `ctc_logits`");
  return {logits, frames + SenseVoiceConfig::encoderPrefixFrames};
}

std::string SenseVoiceManager::decodeCtc(const MLMultiArray& logits, int validFrames) const {
  if (logits.shape().size() != 3) {
    throw ASRError::processingFailed("SenseVoice logits must be [1, frames, V]");
  }
  const std::int64_t n = std::clamp<std::int64_t>(validFrames, 0, logits.shape()[1]);
  const std::vector<int> best = bestTokenPerFrame(logits, n, "SenseVoice");
  std::vector<int> kept;
  std::optional<int> previous;
  for (const int id : best) {
    if (id != SenseVoiceConfig::blankId && id != previous) kept.push_back(id);
    previous = id;
  }
  return tokenIdsToText(kept, models_.vocabulary);
}

}  // namespace corvane
