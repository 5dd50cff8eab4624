#include "engine/asr/offline/paraformer/paraformer_manager.h"

#include <algorithm>
#include <map>

#include "engine/asr/offline/best_token_per_frame.h"
#include "engine/asr/offline/decimal_text.h"
#include "engine/asr/offline/paraformer/continuous_integrate_and_fire.h"
#include "engine/asr/offline/scaled_waveform.h"
#include "engine/foundation/app_logger.h"
#include "engine/foundation/asr_error.h"
#include "engine/foundation/audio_converter.h"
#include "platform/ml/float16.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {
namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

constexpr int paraformerWidth = ParaformerConfig::encoderHiddenSize;
constexpr int paraformerFeatures = ParaformerConfig::featureDimension;
constexpr std::string_view paraformerWordMark = "\xE2\x96\x81";  // U+2581

const AppLogger& paraformerManagerLog() {
  static const AppLogger logger("ParaformerManager");
  return logger;
}

std::shared_ptr<MLMultiArray> paraformerOutput(const platform::ml::MLFeatureProvider& output,
                                               const char* name, const char* failure) {
  const auto value = output.featureValue(name);
  auto array = value ? value->multiArrayValue() : nullptr;
  if (!array) throw ASRError::processingFailed(failure);
  return array;
}

std::shared_ptr<MLMultiArray> paraformerLength(int value) {
  auto length = MLMultiArray::create({1}, MLMultiArrayDataType::int32);
  length->data<std::int32_t>()[0] = value;
  return length;
}

bool paraformerTrimmed(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

bool isParaformerControlId(int id) {
  return id == ParaformerConfig::blankId || id == ParaformerConfig::sosId ||
         id == ParaformerConfig::eosId;
}

}  // namespace

ParaformerManager::ParaformerManager(ParaformerModels models) : models_(std::move(models)) {}

std::unique_ptr<ParaformerManager> ParaformerManager::downloadAndLoad(
    ParaformerPrecision precision, const ProgressHandler& progress) {
  return std::make_unique<ParaformerManager>(
      ParaformerModels::downloadAndLoad(precision, progress));
}

std::string ParaformerManager::transcribeFile(const std::filesystem::path& url) {
  const std::vector<float> samples = AudioConverter().resampleAudioFile(url);
  return transcribeSamples(samples);
}

std::vector<TimestampedSegment> ParaformerManager::transcribeFileWithTimestamps(
    const std::filesystem::path& url) {
  const std::vector<float> samples = AudioConverter().resampleAudioFile(url);
  return transcribeSamplesWithTimestamps(samples);
}

ParaformerManager::Fired ParaformerManager::fire(std::span<const float> samples) {
  const Array features = runPreprocessor(samples);
  const auto& shape = features->shape();
  if (shape.size() != 3 || shape[2] != paraformerFeatures) {
    throw ASRError::processingFailed("Paraformer preprocessor features must be [1, T, 560]");
  }
  int frames = static_cast<int>(std::min<std::int64_t>(shape[1], 1 << 30));
  if (frames > ParaformerConfig::maxFrames) {
    paraformerManagerLog().warning("audio too long (" + decimalText(frames) +
                                   " frames); truncating to " +
                                   decimalText(ParaformerConfig::maxFrames));
    frames = ParaformerConfig::maxFrames;
  }
  const int bucket = ParaformerConfig::bucket(frames);
  const Array encoded = runEncoder(*features, frames, bucket);
  const auto& encodedShape = encoded->shape();
  if (encodedShape.size() != 3 || encodedShape[1] < frames || encodedShape[2] < paraformerWidth) {
    throw ASRError::processingFailed("Paraformer encoder output must hold 512 values per frame");
  }
  Fired fired;
  fired.alphas = runCifAlphas(encoded, frames);
  const std::int64_t s1 = encoded->strides()[1];
  const std::int64_t s2 = encoded->strides()[2];
  fired.frames.assign(static_cast<std::size_t>(frames), std::vector<float>(paraformerWidth));
  for (int i = 0; i < frames; ++i) {
    float* row = fired.frames[static_cast<std::size_t>(i)].data();
    for (int c = 0; c < paraformerWidth; ++c) {
      const std::int64_t offset = i * s1 + c * s2;
      switch (encoded->dataType()) {
        case MLMultiArrayDataType::float32:
          row[c] = encoded->data<float>()[offset];
          break;
        case MLMultiArrayDataType::float16:
          row[c] = platform::ml::float16BitsToFloat(encoded->data<std::uint16_t>()[offset]);
          break;
        default:
          throw ASRError::processingFailed("Paraformer encoder output must be float32 or float16");
      }
    }
  }
  fired.embeddings = cifIntegrateAndFire(fired.frames, fired.alphas);
  fired.embeddings.truncate(ParaformerConfig::maxTokens);
  return fired;
}

std::string ParaformerManager::transcribeSamples(std::span<const float> samples) {
  const std::lock_guard lock(mutex_);
  const Fired fired = fire(samples);
  const int n = static_cast<int>(fired.embeddings.size());
  if (n == 0) return "";
  const Array logits = runDecoder(fired.frames, fired.embeddings, n);
  return decodeText(*logits, n);
}

std::vector<TimestampedSegment> ParaformerManager::transcribeSamplesWithTimestamps(
    std::span<const float> samples) {
  const std::lock_guard lock(mutex_);
  const Fired fired = fire(samples);
  const int n = static_cast<int>(fired.embeddings.size());
  if (n == 0) return {};
  const Array logits = runDecoder(fired.frames, fired.embeddings, n);
  return tokenTimestamps(*logits, n, fired.alphas, samples);
}

ParaformerManager::Array ParaformerManager::runPreprocessor(std::span<const float> samples) {
  const std::lock_guard lock(mutex_);
  const auto waveform = scaledWaveform(samples, ParaformerConfig::waveformScale);
  const auto output = models_.preprocessor->prediction(platform::ml::MLDictionaryFeatureProvider(
      std::map<std::string, Array>{{"waveform", waveform}}));
  return paraformerOutput(*output, "features", "Paraformer preprocessor produced no `features`");
}

ParaformerManager::Array ParaformerManager::runEncoder(const MLMultiArray& features, int frames,
                                                       int bucket) {
  const std::lock_guard lock(mutex_);
  const std::int64_t values = static_cast<std::int64_t>(frames) * paraformerFeatures;
  if (features.count() < values || frames > bucket) {
    throw ASRError::processingFailed("Paraformer preprocessor features must be [1, T, 560]");
  }
  const auto speech =
      MLMultiArray::create({1, bucket, paraformerFeatures}, MLMultiArrayDataType::float32);
  float* out = speech->data<float>();
  if (features.dataType() == MLMultiArrayDataType::float32 && features.isPacked()) {
    std::copy_n(features.data<float>(), values, out);
  } else {
    for (std::int64_t i = 0; i < values; ++i) {
      out[i] = static_cast<float>(features.valueAtOffset(features.memoryOffset(i)));
    }
  }
  const auto output = models_.encoder->prediction(
      platform::ml::MLDictionaryFeatureProvider(std::map<std::string, Array>{
          {"speech", speech}, {"speech_lengths", paraformerLength(frames)}}));
  return paraformerOutput(*output, "enc_out", "Paraformer encoder produced no `enc_out`");
}

std::vector<float> ParaformerManager::runCifAlphas(const Array& encoderOutput, int frames) {
  const std::lock_guard lock(mutex_);
  const auto output = models_.cifAlphas->prediction(platform::ml::MLDictionaryFeatureProvider(
      std::map<std::string, Array>{{"enc_out", encoderOutput}}));
  const Array alphas =
      paraformerOutput(*output, "alphas", "Paraformer CifAlphas produced no `alphas`");
  if (alphas->count() < frames) {
    throw ASRError::processingFailed("Paraformer CifAlphas gave fewer weights than frames");
  }
  std::vector<float> weights(static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    weights[static_cast<std::size_t>(i)] =
        static_cast<float>(alphas->valueAtOffset(alphas->memoryOffset(i)));
  }
  return weights;
}

ParaformerManager::Array ParaformerManager::runDecoder(std::span<const std::vector<float>> frames,
                                                       const CifEmbeddings& embeddings, int n) {
  const std::lock_guard lock(mutex_);
  const int frameCount =
      static_cast<int>(std::min<std::size_t>(frames.size(), ParaformerConfig::maxFrames));
  n = std::clamp(n, 0,
                 std::min<int>(ParaformerConfig::maxTokens, static_cast<int>(embeddings.size())));
  const auto enc = MLMultiArray::create({1, ParaformerConfig::maxFrames, paraformerWidth},
                                        MLMultiArrayDataType::float32);
  for (int i = 0; i < frameCount; ++i) {
    const auto& frame = frames[static_cast<std::size_t>(i)];
    std::copy_n(frame.begin(), std::min<std::size_t>(frame.size(), paraformerWidth),
                enc->data<float>() + static_cast<std::ptrdiff_t>(i) * paraformerWidth);
  }
  const auto ac = MLMultiArray::create({1, ParaformerConfig::maxTokens, paraformerWidth},
                                       MLMultiArrayDataType::float32);
  for (int k = 0; k < n; ++k) {
    const auto embedding = embeddings[static_cast<std::size_t>(k)];
    std::copy_n(embedding.begin(), std::min<std::size_t>(embedding.size(), paraformerWidth),
                ac->data<float>() + static_cast<std::ptrdiff_t>(k) * paraformerWidth);
  }
  const auto output = models_.decoder->prediction(platform::ml::MLDictionaryFeatureProvider(
      std::map<std::string, Array>{{"enc", enc},
                                   {"elen", paraformerLength(frameCount)},
                                   {"ac", ac},
                                   {"tn", paraformerLength(n)}}));
  return paraformerOutput(*output, "logits", "Paraformer decoder produced no `logits`");
}

std::vector<int> ParaformerManager::tokenIds(const MLMultiArray& logits, int n) const {
  return bestTokenPerFrame(logits, n, "Paraformer");
}

std::string ParaformerManager::decodeText(const MLMultiArray& logits, int n) {
  const std::lock_guard lock(mutex_);
  std::string text;
  for (const int id : tokenIds(logits, n)) {
    if (isParaformerControlId(id)) continue;
    const auto found = models_.vocabulary.find(id);
    if (found != models_.vocabulary.end()) text += found->second;
  }
  std::string spaced;
  for (std::size_t i = 0; i < text.size();) {
    if (std::string_view(text).substr(i, paraformerWordMark.size()) == paraformerWordMark) {
      spaced += ' ';
      i += paraformerWordMark.size();
    } else {
      spaced += text[i++];
    }
  }
  std::size_t first = 0;
  std::size_t last = spaced.size();
  while (first < last && paraformerTrimmed(spaced[first])) ++first;
  while (last > first && paraformerTrimmed(spaced[last - 1])) --last;
  return spaced.substr(first, last - first);
}

std::vector<TimestampedSegment> ParaformerManager::tokenTimestamps(const MLMultiArray& logits,
                                                                   int n,
                                                                   std::span<const float> alphas,
                                                                   std::span<const float> samples) {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> pieces;
  for (const int id : tokenIds(logits, n)) {
    if (isParaformerControlId(id)) continue;
    const auto found = models_.vocabulary.find(id);
    if (found != models_.vocabulary.end() && !found->second.empty())
      pieces.push_back(found->second);
  }
  return paraformerTokenTimestamps(pieces, alphas, samples);
}

}  // namespace corvane
