#include "engine/diarization/offline/offline_embedding_extractor.h"

#include <algorithm>
#include <cmath>

#include "engine/diarization/offline/frame_weights.h"
#include "engine/diarization/offline/offline_diarization_error.h"
#include "engine/diarization/offline/offline_diarization_log.h"
#include "engine/diarization/offline/segmentation_chunk_channel.h"
#include "engine/foundation/ane_memory_optimizer.h"
#include "engine/foundation/array_audio_sample_source.h"
#include "engine/foundation/zero_copy_diarizer_feature_provider.h"
#include "platform/ml/ml_batch_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/text/number_text.h"

namespace corvane {
namespace {

using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayConstraint;
using platform::ml::MLMultiArrayDataType;
using platform::text::integerText;

std::int64_t lastDimension(const MLMultiArrayConstraint& constraint, std::int64_t fallback) {
  const auto& shape = constraint.shape;
  if (shape.empty()) return fallback;
  if (shape.back() >= 1) return shape.back();
  if (shape.size() >= 2 && shape[shape.size() - 2] >= 1) return shape[shape.size() - 2];
  return fallback;
}

std::vector<std::int64_t> enumeratedBase(const MLMultiArrayConstraint& constraint) {
  const auto& enumerated = constraint.shapeConstraint.enumeratedShapes;
  if (!enumerated.empty() && !enumerated.front().empty()) return enumerated.front();
  return constraint.shape;
}

std::size_t constraintRank(const MLMultiArrayConstraint& constraint) {
  const auto base = enumeratedBase(constraint);
  if (!base.empty()) return base.size();
  return constraint.shapeConstraint.sizeRangeForDimension.size();
}

std::vector<std::int64_t> resolveShape(const MLMultiArrayConstraint& constraint,
                                       const std::vector<std::int64_t>& fallback) {
  const auto fallbackAt = [&](std::size_t i) -> std::int64_t {
    if (fallback.empty()) return 1;
    return std::max<std::int64_t>(i < fallback.size() ? fallback[i] : fallback.back(), 1);
  };
  std::vector<std::int64_t> shape = enumeratedBase(constraint);
  if (!shape.empty()) {
    for (std::size_t i = 0; i < shape.size(); ++i) {
      if (shape[i] < 1) shape[i] = fallbackAt(i);
    }
    return shape;
  }
  const auto& ranges = constraint.shapeConstraint.sizeRangeForDimension;
  if (!ranges.empty()) {
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      shape.push_back(ranges[i].lowerBound >= 1 ? ranges[i].lowerBound : fallbackAt(i));
    }
    return shape;
  }
  for (const std::int64_t value : fallback) shape.push_back(std::max<std::int64_t>(value, 1));
  return shape;
}

std::vector<std::int64_t> trailingShape(std::size_t rank, std::int64_t last) {
  std::vector<std::int64_t> shape(rank, 1);
  shape.back() = last;
  return shape;
}

std::string dimensionsText(const std::vector<std::int64_t>& shape) {
  std::string text;
  for (const std::int64_t value : shape) {
    if (!text.empty()) text += "\u00d7";
    text += integerText(value);
  }
  return text;
}

[[noreturn]] void refuseModels(const std::string& message) {
  offlineEmbeddingLog().error(message);
  throw OfflineDiarizationError::modelNotLoaded(message);
}

// Features of the frames that only saw zero padding are not speech; centring every bin on the
// frames that carry signal keeps the padding from pulling the embedding.
void centreOnSignalFrames(MLMultiArray& features, const MLMultiArray& input) {
  if (features.dataType() != MLMultiArrayDataType::float32 ||
      input.dataType() != MLMultiArrayDataType::float32 || features.shape().size() != 4) {
    return;
  }
  const std::int64_t bins = features.shape()[2];
  const std::int64_t frames = features.shape()[3];
  std::vector<float> samples(static_cast<std::size_t>(input.count()));
  for (std::int64_t i = 0; i < input.count(); ++i) samples[i] = static_cast<float>(input.value(i));
  const std::vector<bool> silent = silentFrameFlags(samples, frames);
  const auto voiced = static_cast<std::int64_t>(std::count(silent.begin(), silent.end(), false));
  if (voiced == 0 || voiced == frames) return;
  for (std::int64_t b = 0; b < bins; ++b) {
    double sum = 0.0;
    for (std::int64_t f = 0; f < frames; ++f) {
      const std::int64_t index[] = {0, 0, b, f};
      if (!silent[static_cast<std::size_t>(f)]) sum += features.value(index);
    }
    const double mean = static_cast<double>(static_cast<float>(sum / static_cast<double>(voiced)));
    for (std::int64_t f = 0; f < frames; ++f) {
      const std::int64_t index[] = {0, 0, b, f};
      features.setValue(index, static_cast<float>(features.value(index)) - mean);
    }
  }
}

OfflineEmbeddingExtractor::Array alignedInput(ANEMemoryOptimizer& optimizer,
                                              const std::vector<std::int64_t>& shape,
                                              std::span<const float> values, std::int64_t limit) {
  auto array = optimizer.createAlignedArray(shape, MLMultiArrayDataType::float32);
  const std::int64_t n =
      std::min({array->count(), limit, static_cast<std::int64_t>(values.size())});
  for (std::int64_t i = 0; i < n; ++i) array->setValue(i, values[static_cast<std::size_t>(i)]);
  return array;
}

}  // namespace

OfflineEmbeddingExtractor::OfflineEmbeddingExtractor(
    std::shared_ptr<const platform::ml::MLModel> fbankModel,
    std::shared_ptr<const platform::ml::MLModel> embeddingModel, PLDATransform pldaTransform,
    OfflineDiarizerConfig config)
    : fbankModel_(std::move(fbankModel)),
      embeddingModel_(std::move(embeddingModel)),
      pldaTransform_(std::move(pldaTransform)),
      config_(std::move(config)),
      memoryOptimizer_(std::make_shared<ANEMemoryOptimizer>()) {}

OfflineEmbeddingExtractor OfflineEmbeddingExtractor::make(
    std::shared_ptr<const platform::ml::MLModel> fbankModel,
    std::shared_ptr<const platform::ml::MLModel> embeddingModel, PLDATransform pldaTransform,
    OfflineDiarizerConfig config) {
  const auto& fbank = fbankModel->modelDescription();
  const auto& embedding = embeddingModel->modelDescription();
  const auto* audio = fbank.input("audio");
  if (audio == nullptr || !audio->multiArrayConstraint) {
    refuseModels("FBANK model is missing `audio` multiarray input; required for offline pipeline");
  }
  OfflineEmbeddingExtractor extractor(std::move(fbankModel), std::move(embeddingModel),
                                      std::move(pldaTransform), std::move(config));
  const std::int64_t window = extractor.config_.segmentation.windowSamples();
  extractor.audioSampleCount_ = std::max<std::int64_t>(
      1, std::min(lastDimension(*audio->multiArrayConstraint, window), window));
  extractor.fbankInputShape_ = resolveShape(
      *audio->multiArrayConstraint,
      trailingShape(std::max<std::size_t>(constraintRank(*audio->multiArrayConstraint), 3),
                    extractor.audioSampleCount_));
  const auto* features = fbank.output("fbank_features");
  if (features == nullptr || features->type != platform::ml::MLFeatureType::multiArray) {
    refuseModels("FBANK model missing `fbank_features` multiarray output");
  }
  const auto* featureInput = embedding.input("fbank_features");
  if (featureInput == nullptr || featureInput->type != platform::ml::MLFeatureType::multiArray) {
    refuseModels("Embedding model missing `fbank_features` multiarray input");
  }
  const auto* weights = embedding.input("weights");
  if (weights == nullptr || !weights->multiArrayConstraint) {
    refuseModels("Embedding model missing `weights` multiarray input");
  }
  extractor.weightFrameCount_ =
      std::max<std::int64_t>(1, lastDimension(*weights->multiArrayConstraint, 589));
  extractor.weightInputShape_ = resolveShape(
      *weights->multiArrayConstraint,
      trailingShape(std::max<std::size_t>(constraintRank(*weights->multiArrayConstraint), 2),
                    extractor.weightFrameCount_));
  extractor.modelBatchLimit_ =
      std::min<std::int64_t>(std::max<std::int64_t>(extractor.config_.embedding.batchSize, 1), 32);
  if (embedding.output("embedding") == nullptr) {
    refuseModels("Embedding model missing `embedding` multiarray output");
  }
  offlineEmbeddingLog().debug(
      "Offline embedding configured with FBANK input audio[" +
      dimensionsText(extractor.fbankInputShape_) +
      "] \u2192 fbank_features; embedding consumes fbank_features + weights[" +
      dimensionsText(extractor.weightInputShape_) +
      "] (frames=" + integerText(extractor.weightFrameCount_) +
      "), maxBatch=" + integerText(extractor.modelBatchLimit_) + ", output=embedding");
  return extractor;
}

OfflineEmbeddingExtractor::Array OfflineEmbeddingExtractor::prepareAudioArray(
    std::span<const float> samples) const {
  return alignedInput(*memoryOptimizer_, fbankInputShape_, samples, audioSampleCount_);
}

OfflineEmbeddingExtractor::Array OfflineEmbeddingExtractor::prepareWeightArray(
    std::span<const float> weights) const {
  return alignedInput(*memoryOptimizer_, weightInputShape_, weights, weightFrameCount_);
}

std::vector<OfflineEmbeddingExtractor::Array> OfflineEmbeddingExtractor::runFbankBatch(
    const std::vector<Array>& inputs) const {
  if (inputs.empty()) return {};
  std::vector<std::shared_ptr<platform::ml::MLFeatureProvider>> providers;
  for (const Array& input : inputs) {
    providers.push_back(std::make_shared<ZeroCopyDiarizerFeatureProvider>(
        ZeroCopyDiarizerFeatureProvider::Features{{"audio", MLFeatureValue(input)}}));
  }
  const auto results = fbankModel_->predictions(platform::ml::MLArrayBatchProvider(providers));
  if (results->count() != inputs.size()) {
    throw OfflineDiarizationError::processingFailed(
        "FBANK batch produced " + integerText(results->count()) + " outputs for " +
        integerText(inputs.size()) + " inputs");
  }
  std::vector<Array> features;
  for (std::size_t j = 0; j < inputs.size(); ++j) {
    const auto value = results->features(j).featureValue("fbank_features");
    Array array = value ? value->multiArrayValue() : nullptr;
    if (!array) {
      throw OfflineDiarizationError::processingFailed(
          "FBANK model missing fbank_features output at batch index " + integerText(j));
    }
    centreOnSignalFrames(*array, *inputs[j]);
    features.push_back(std::move(array));
  }
  return features;
}

OfflineEmbeddingExtractor::Array OfflineEmbeddingExtractor::runFbank(const Array& input) const {
  auto features = runFbankBatch({input});
  if (features.empty()) {
    throw OfflineDiarizationError::processingFailed("FBANK model produced no output");
  }
  return std::move(features.front());
}

std::vector<float> OfflineEmbeddingExtractor::runEmbeddingModel(const Array& features,
                                                                const Array& weights) const {
  const auto output = embeddingModel_->prediction(ZeroCopyDiarizerFeatureProvider(
      {{"fbank_features", MLFeatureValue(features)}, {"weights", MLFeatureValue(weights)}}));
  const auto value = output->featureValue("embedding");
  const Array embedding = value ? value->multiArrayValue() : nullptr;
  if (!embedding) {
    throw OfflineDiarizationError::processingFailed("Embedding model missing embedding output");
  }
  std::vector<float> values(static_cast<std::size_t>(embedding->count()));
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i] = static_cast<float>(embedding->value(static_cast<std::int64_t>(i)));
  }
  return values;
}

void OfflineEmbeddingExtractor::warmUp() const {
  const Array features = runFbank(prepareAudioArray({}));
  const std::vector<float> weights(static_cast<std::size_t>(weightFrameCount_), 0.0f);
  runEmbeddingModel(features, prepareWeightArray(weights));
}

std::vector<float> OfflineEmbeddingExtractor::embedSpan(const AudioSampleSource& source,
                                                        double startTime, double endTime) const {
  const auto rate = static_cast<double>(config_.segmentation.sampleRate);
  const double first = std::round(startTime * rate);
  const double last = std::round(endTime * rate);
  const auto total = static_cast<double>(source.sampleCount());
  const double start = std::max(0.0, std::isfinite(first) ? first : 0.0);
  const double end = std::min(total, std::isfinite(last) ? last : 0.0);
  const std::int64_t window = config_.segmentation.windowSamples();
  const double span = std::min(end - start, static_cast<double>(window));
  if (!(span > 0.0)) {
    throw OfflineDiarizationError::processingFailed("embedSpan: empty span [" +
                                                    offlineNumberText(startTime) + "s, " +
                                                    offlineNumberText(endTime) + "s)");
  }
  const auto n = static_cast<std::int64_t>(span);
  std::vector<float> samples(static_cast<std::size_t>(n));
  source.copySamples(samples, static_cast<std::int64_t>(start), n);
  const std::vector<float> filled = repeatToLength(samples, window);
  const Array features = runFbank(prepareAudioArray(filled));
  const std::vector<float> weights(static_cast<std::size_t>(weightFrameCount_), 1.0f);
  return runEmbeddingModel(features, prepareWeightArray(weights));
}

std::vector<TimedEmbedding> OfflineEmbeddingExtractor::extractEmbeddings(
    std::vector<float> audio, const SegmentationOutput& segmentation) const {
  const ArrayAudioSampleSource source(std::move(audio));
  SegmentationChunkChannel channel;
  for (std::int64_t i = 0; i < segmentation.numChunks; ++i) {
    const auto index = static_cast<std::size_t>(i);
    if (index >= segmentation.speakerWeights.size() || segmentation.speakerWeights[index].empty()) {
      continue;
    }
    SegmentationChunk chunk;
    chunk.chunkIndex = i;
    chunk.chunkOffsetSeconds =
        index < segmentation.chunkOffsets.size()
            ? segmentation.chunkOffsets[index]
            : static_cast<double>(i) * config_.segmentation.windowDurationSeconds;
    chunk.frameDuration = segmentation.frameDuration;
    if (index < segmentation.logProbs.size()) chunk.logProbs = segmentation.logProbs[index];
    chunk.speakerWeights = segmentation.speakerWeights[index];
    channel.send(std::move(chunk));
  }
  channel.finish();
  return extractEmbeddings(source, channel);
}

float maskCosineSimilarity(std::span<const float> a, std::span<const float> b) {
  if (a.empty() || a.size() != b.size()) return 0.0f;
  float dot = 0.0f;
  float normA = 0.0f;
  float normB = 0.0f;
  for (std::size_t i = 0; i < a.size(); ++i) {
    dot += a[i] * b[i];
    normA += a[i] * a[i];
    normB += b[i] * b[i];
  }
  const float product = std::sqrt(normB) * std::sqrt(normA);
  return product > 0.0f ? dot / product : 0.0f;
}

std::vector<float> repeatToLength(std::span<const float> samples, std::int64_t length) {
  const auto target = static_cast<std::size_t>(std::max<std::int64_t>(length, 0));
  if (samples.empty()) return std::vector<float>(target, 0.0f);
  std::vector<float> result;
  result.reserve(target);
  while (result.size() < target) {
    const std::size_t take = std::min(samples.size(), target - result.size());
    result.insert(result.end(), samples.begin(),
                  samples.begin() + static_cast<std::ptrdiff_t>(take));
  }
  return result;
}

}  // namespace corvane
