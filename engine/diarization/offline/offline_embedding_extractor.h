#pragma once

#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/diarization/offline/offline_diarization_records.h"
#include "engine/diarization/offline/offline_diarizer_config.h"
#include "engine/diarization/offline/plda_transform.h"

namespace platform::ml {
class MLModel;
class MLMultiArray;
}  // namespace platform::ml

namespace corvane {

class ANEMemoryOptimizer;
class AudioSampleSource;
class SegmentationChunkChannel;

// The embedding stage's two models: filter-bank features of one window ("audio" →
// "fbank_features") and one speaker embedding from those features under one weight per frame
// ("fbank_features", "weights" → "embedding"). Shapes are read from the model descriptions.
// Copies share the models and the buffer pool.
class OfflineEmbeddingExtractor {
 public:
  using Array = std::shared_ptr<platform::ml::MLMultiArray>;

  // Throws OfflineDiarizationError(modelNotLoaded) naming the first feature the models lack.
  static OfflineEmbeddingExtractor make(std::shared_ptr<const platform::ml::MLModel> fbankModel,
                                        std::shared_ptr<const platform::ml::MLModel> embeddingModel,
                                        PLDATransform pldaTransform, OfflineDiarizerConfig config);

  // One embedding with its PLDA projection for every window and local speaker whose mask
  // carries enough speech, in window and speaker order; only once the channel has ended. Its
  // error, the models', the source's and cancellation (platform::CancellationError, checked per
  // window) end the call without a result.
  std::vector<TimedEmbedding> extractEmbeddings(const AudioSampleSource& audioSource,
                                                SegmentationChunkChannel& chunks,
                                                std::stop_token stop = {}) const;
  // The same over samples in memory and a finished segmentation.
  std::vector<TimedEmbedding> extractEmbeddings(std::vector<float> audio,
                                                const SegmentationOutput& segmentation) const;

  // The embedding of [startTime, endTime) seconds of `source`, repeated to fill one window.
  // Throws OfflineDiarizationError(processingFailed) for an empty span.
  std::vector<float> embedSpan(const AudioSampleSource& source, double startTime,
                               double endTime) const;

  void warmUp() const;
  Array prepareAudioArray(std::span<const float> samples) const;
  // One batched prediction; features of windows that end in zero padding are centred on the
  // frames that carry signal.
  std::vector<Array> runFbankBatch(const std::vector<Array>& inputs) const;
  Array runFbank(const Array& input) const;
  Array prepareWeightArray(std::span<const float> weights) const;
  std::vector<float> runEmbeddingModel(const Array& features, const Array& weights) const;

  const OfflineDiarizerConfig& config() const { return config_; }
  const PLDATransform& pldaTransform() const { return pldaTransform_; }
  std::int64_t audioSampleCount() const { return audioSampleCount_; }
  std::int64_t weightFrameCount() const { return weightFrameCount_; }
  std::int64_t modelBatchLimit() const { return modelBatchLimit_; }
  const std::vector<std::int64_t>& fbankInputShape() const { return fbankInputShape_; }
  const std::vector<std::int64_t>& weightInputShape() const { return weightInputShape_; }
  ANEMemoryOptimizer& memoryOptimizer() const { return *memoryOptimizer_; }

 private:
  OfflineEmbeddingExtractor(std::shared_ptr<const platform::ml::MLModel> fbankModel,
                            std::shared_ptr<const platform::ml::MLModel> embeddingModel,
                            PLDATransform pldaTransform, OfflineDiarizerConfig config);

  std::shared_ptr<const platform::ml::MLModel> fbankModel_;
  std::shared_ptr<const platform::ml::MLModel> embeddingModel_;
  PLDATransform pldaTransform_;
  OfflineDiarizerConfig config_;
  std::shared_ptr<ANEMemoryOptimizer> memoryOptimizer_;
  std::vector<std::int64_t> fbankInputShape_;
  std::vector<std::int64_t> weightInputShape_;
  std::int64_t audioSampleCount_ = 1;
  std::int64_t weightFrameCount_ = 1;
  std::int64_t modelBatchLimit_ = 1;
};

// dot(a, b) / (‖a‖ ‖b‖) in single precision; 0 for empty or unequal lists or a zero vector.
float maskCosineSimilarity(std::span<const float> a, std::span<const float> b);
// Whole copies of `samples`, then a leading part, to exactly `length` values; zeros without
// samples.
std::vector<float> repeatToLength(std::span<const float> samples, std::int64_t length);

}  // namespace corvane
