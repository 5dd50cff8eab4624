#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace corvane {

class AudioSampleSource;

// The segmentation of a whole recording, window × frame × class (or local speaker).
struct SegmentationOutput {
  std::vector<std::vector<std::vector<float>>> logProbs;
  std::vector<std::vector<std::vector<float>>> speakerWeights;  // 1 where the class says active
  std::int64_t numChunks = 0;
  std::int64_t numFrames = 0;
  std::int64_t numSpeakers = 0;
  std::vector<double> chunkOffsets;  // seconds
  double frameDuration = 0.0;        // seconds
};

// One decoded window, handed on while the segmentation goes on.
struct SegmentationChunk {
  std::int64_t chunkIndex = 0;
  double chunkOffsetSeconds = 0.0;
  double frameDuration = 0.0;
  std::vector<std::vector<float>> logProbs;        // frame × class
  std::vector<std::vector<float>> speakerWeights;  // frame × local speaker
};

struct VBxOutput {
  std::vector<std::vector<double>> gamma;  // embedding × cluster responsibilities
  std::vector<double> pi;
  std::vector<std::vector<std::int64_t>> hardClusters;  // one list of one label per embedding
  std::vector<std::vector<double>> centroids;  // filled only when re-clustered to fit the bounds
  std::int64_t numClusters = 0;
  std::vector<double> elbos;
  bool wasAdjusted = false;
  std::optional<std::int64_t> originalClusterCount;

  // The mixture weight a cluster must exceed to count as active.
  static constexpr double activeWeightThreshold = 1e-7;

  // Distinct clusters that are the most responsible for some embedding (first maximum of a row);
  // activeWeightCount() when no row names one.
  std::int64_t effectiveClusterCount() const;
  // Weights above the threshold; numClusters without weights.
  std::int64_t activeWeightCount() const;
};

// One embedding of one local speaker in one window.
struct TimedEmbedding {
  std::int64_t chunkIndex = 0;
  std::int64_t speakerIndex = 0;
  std::int64_t startFrame = 0;  // first frame weighing above 0.001, 0 when none does
  std::int64_t endFrame = 0;    // last such frame, inclusive
  std::vector<float> frameWeights;
  double startTime = 0.0;  // seconds
  double endTime = 0.0;    // seconds, the end of the last active frame
  std::vector<float> embedding256;
  std::vector<double> rho128;

  // The active span of `frameWeights` placed in the window that starts at `chunkOffset`.
  static TimedEmbedding locate(std::int64_t chunkIndex, std::int64_t speakerIndex,
                               std::vector<float> frameWeights, double chunkOffset,
                               double frameDuration);
};

// What a run has ready before clustering.
struct PreparedDiarization {
  std::shared_ptr<const AudioSampleSource> audioSource;
  SegmentationOutput segmentation;
  std::vector<TimedEmbedding> timedEmbeddings;
  double audioLoadingSeconds = 0.0;
  double segmentationSeconds = 0.0;
  double embeddingExtractionSeconds = 0.0;
  double prepareWallSeconds = 0.0;  // the stages overlap, so it can be below their sum

  std::int64_t embeddingCount() const { return static_cast<std::int64_t>(timedEmbeddings.size()); }
};

}  // namespace corvane
