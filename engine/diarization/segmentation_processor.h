#pragma once

#include <span>
#include <vector>

#include "engine/foundation/ane_memory_optimizer.h"

namespace platform::ml {
class MLModel;
class MLMultiArray;
}  // namespace platform::ml

namespace corvane {

// Runs the speaker-segmentation model on one chunk and turns its powerset output (seven classes:
// nobody, each of three local speakers alone, and each pair) into per-frame activity of the
// three speakers.
class SegmentationProcessor {
 public:
  using FrameScores = std::vector<std::vector<float>>;  // frames × classes
  // One batch item of frames × 3 values, 1 where a local speaker is active.
  using SpeakerActivity = std::vector<std::vector<std::vector<float>>>;

  static constexpr std::int64_t powersetClasses = 7;

  // The chunk's first `chunkSize` samples, zero-padded, through the model's "audio" input.
  // Throws DiarizerError(processingFailed) when the "segments" output is missing or is not
  // [1, frames, 7], and the model's error when its prediction fails.
  SpeakerActivity getSegments(std::span<const float> samples, const platform::ml::MLModel& model,
                              std::int64_t chunkSize) const;

  static std::vector<FrameScores> readSegmentsOutput(const platform::ml::MLMultiArray& segments);
  static SpeakerActivity powersetToSpeakers(const std::vector<FrameScores>& scores);

 private:
  ANEMemoryOptimizer memoryOptimizer_;
};

}  // namespace corvane
