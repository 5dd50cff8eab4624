#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/foundation/vad_segmentation_config.h"

namespace corvane {

// A stretch of silence inside speech that may serve as a split point.
struct CandidateSilence {
  // Where the silence began, in samples.
  std::int64_t start = 0;
  // From `start` to the chunk where speech resumed, in samples.
  std::int64_t duration = 0;
  // Lowest probability below the negative threshold seen in the stretch; 1 when none was.
  float minProbability = 1.0f;

  bool operator==(const CandidateSilence&) const = default;
};

// A segment in samples, end exclusive.
struct SpeechSegment {
  std::int64_t start = 0;
  std::int64_t end = 0;

  bool operator==(const SpeechSegment&) const = default;
};

// Cuts a signal of `sampleCount` samples into speech from one probability per 4,096-sample
// chunk: speech opens at a chunk at or above the speech threshold and closes after enough
// silence below the negative threshold; a segment that grows past the maximum length is split at
// the best silence seen inside it; short segments are dropped and the rest padded, neighbours
// sharing a gap too small for both paddings. Throws std::invalid_argument for an invalid
// configuration.
std::vector<SpeechSegment> segmentSpeechProbabilities(std::span<const float> probabilities,
                                                      std::int64_t sampleCount,
                                                      const VadSegmentationConfig& config,
                                                      VadThresholds thresholds);

}  // namespace corvane
