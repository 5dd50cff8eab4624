#include "engine/diarization/offline/offline_diarizer_config.h"

#include <algorithm>
#include <limits>

#include "engine/diarization/offline/offline_diarization_error.h"
#include "engine/diarization/offline/offline_diarization_log.h"
#include "platform/text/number_text.h"

namespace corvane {

std::int64_t OfflineDiarizerConfig::Segmentation::windowSamples() const {
  return static_cast<std::int64_t>(static_cast<double>(sampleRate) * windowDurationSeconds);
}

std::int64_t OfflineDiarizerConfig::Segmentation::stepSamples() const {
  return std::max<std::int64_t>(
      1, static_cast<std::int64_t>(static_cast<double>(windowSamples()) * stepRatio));
}

OfflineDiarizerConfig OfflineDiarizerConfig::flat(
    double windowDurationSeconds, std::int64_t sampleRate, double minDurationOn,
    double minDurationOff, double stepRatio, float speechOnsetThreshold,
    float speechOffsetThreshold, std::int64_t embeddingBatchSize, bool embeddingExcludeOverlap,
    double minSegmentDuration, EmbeddingSkipStrategy embeddingSkipStrategy,
    double clusteringThreshold, double warmStartFa, double warmStartFb,
    std::int64_t maxVBxIterations, double convergenceTolerance, double minGapDuration,
    bool exclusiveSegments, std::optional<std::string> embeddingsPath) {
  OfflineDiarizerConfig config;
  config.segmentation = {windowDurationSeconds, sampleRate, minDurationOn,
                         minDurationOff,        stepRatio,  speechOnsetThreshold,
                         speechOffsetThreshold};
  config.embedding = {embeddingBatchSize, embeddingExcludeOverlap, minSegmentDuration,
                      embeddingSkipStrategy};
  config.clustering.threshold = clusteringThreshold;
  config.clustering.warmStartFa = warmStartFa;
  config.clustering.warmStartFb = warmStartFb;
  config.vbx = {maxVBxIterations, convergenceTolerance};
  config.postProcessing = {minGapDuration, exclusiveSegments};
  config.export_.embeddingsPath = std::move(embeddingsPath);
  return config;
}

OfflineDiarizerConfig OfflineDiarizerConfig::withSpeakers(std::optional<std::int64_t> min,
                                                          std::optional<std::int64_t> max) const {
  OfflineDiarizerConfig copy = *this;
  copy.clustering.minSpeakers = min;
  copy.clustering.maxSpeakers = max;
  copy.clustering.numSpeakers.reset();
  return copy;
}

OfflineDiarizerConfig OfflineDiarizerConfig::withSpeakers(std::int64_t exactly) const {
  OfflineDiarizerConfig copy = *this;
  copy.clustering.numSpeakers = exactly;
  copy.clustering.minSpeakers.reset();
  copy.clustering.maxSpeakers.reset();
  return copy;
}

void OfflineDiarizerConfig::validate() const {
  using Error = OfflineDiarizationError;
  // Every test is written as "the rule holds", so that a NaN fails it.
  const double threshold = clustering.threshold;
  if (!(threshold > 0.0 && threshold <= 2.0)) {
    throw Error::invalidConfiguration("clustering.threshold must be within (0, 2], got " +
                                      offlineNumberText(threshold));
  }
  if (!(clustering.warmStartFa > 0.0 && clustering.warmStartFb > 0.0)) {
    throw Error::invalidConfiguration("clustering warm-start Fa/Fb must be positive (Fa=" +
                                      offlineNumberText(clustering.warmStartFa) +
                                      ", Fb=" + offlineNumberText(clustering.warmStartFb) + ")");
  }
  if (!(segmentation.windowDurationSeconds > 0.0)) {
    throw Error::invalidConfiguration("segmentation.windowDurationSeconds must be positive, got " +
                                      offlineNumberText(segmentation.windowDurationSeconds));
  }
  if (segmentation.sampleRate < 1) throw Error::invalidConfiguration("sampleRate must be positive");
  // The window's sample count must be a number an integer holds: converting anything else is
  // undefined.
  const double windowSamples =
      static_cast<double>(segmentation.sampleRate) * segmentation.windowDurationSeconds;
  if (!(windowSamples < static_cast<double>(std::numeric_limits<std::int64_t>::max()))) {
    throw Error::invalidConfiguration(
        "segmentation.windowDurationSeconds must be finite and hold fewer than 2^63 samples, got " +
        offlineNumberText(segmentation.windowDurationSeconds));
  }
  if (!(segmentation.stepRatio > 0.0 && segmentation.stepRatio <= 1.0)) {
    throw Error::invalidConfiguration("segmentation.stepRatio must be within (0, 1], got " +
                                      offlineNumberText(segmentation.stepRatio));
  }
  if (embedding.batchSize < 1) throw Error::invalidBatchSize("embeddingBatchSize must be > 0");
  if (embedding.batchSize > 32) {
    throw Error::invalidBatchSize("embeddingBatchSize must be <= 32 to fit PLDA batch limits");
  }
  if (vbx.maxIterations < 1) {
    throw Error::invalidConfiguration("maxVBxIterations must be > 0, got " +
                                      platform::text::integerText(vbx.maxIterations));
  }
  if (!(vbx.convergenceTolerance > 0.0)) {
    throw Error::invalidConfiguration("convergenceTolerance must be positive");
  }
  if (!(embedding.minSegmentDurationSeconds >= 0.0)) {
    throw Error::invalidConfiguration("embedding.minSegmentDuration must be >= 0");
  }
  if (!(postProcessing.minGapDurationSeconds >= 0.0)) {
    throw Error::invalidConfiguration("minGapDuration must be >= 0");
  }
  if (!(zeroVoteReembed.minDurationSeconds >= 0.0)) {
    throw Error::invalidConfiguration("zeroVoteReembed.minDurationSeconds must be >= 0, got " +
                                      offlineNumberText(zeroVoteReembed.minDurationSeconds));
  }
  if (!(segmentation.minDurationOn >= 0.0)) {
    throw Error::invalidConfiguration("segmentation.minDurationOn must be >= 0");
  }
  if (!(segmentation.minDurationOff >= 0.0)) {
    throw Error::invalidConfiguration("segmentation.minDurationOff must be >= 0");
  }
  const float onset = segmentation.speechOnsetThreshold;
  const float offset = segmentation.speechOffsetThreshold;
  if (!(onset >= 0.0f && onset <= 1.0f)) {
    throw Error::invalidConfiguration("speechOnsetThreshold must be within [0, 1], got " +
                                      offlineNumberText(onset));
  }
  if (!(offset >= 0.0f && offset <= onset)) {
    throw Error::invalidConfiguration(
        "speechOffsetThreshold must be within [0, speechOnsetThreshold], got " +
        offlineNumberText(offset));
  }
}

}  // namespace corvane
