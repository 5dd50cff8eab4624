#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/diarization/diarization_result.h"
#include "engine/diarization/offline/offline_diarization_records.h"
#include "engine/diarization/offline/offline_diarizer_config.h"

namespace corvane {

// Lays every window's local speakers, through their clusters, on one frame grid of the
// recording, picks for each frame as many clusters as speakers are heard, and turns the runs into
// cleaned speaker segments.
class OfflineReconstruction {
 public:
  // The embedding of a stretch (start, end seconds), or none when it cannot be made.
  using Reembed = std::function<std::optional<std::vector<float>>(double, double)>;
  using FrameRun = std::pair<std::int64_t, std::int64_t>;  // start frame, end frame (exclusive)

  explicit OfflineReconstruction(OfflineDiarizerConfig config) : config_(std::move(config)) {}

  // Segments sorted by start. `chunkClusters` holds per window and local speaker the cluster
  // index, −2 (or anything outside the centroids) for none. Never throws: input it cannot place
  // on a grid (no frames, non-finite times, a grid beyond memory) gives no segments, with an
  // error logged for the latter two.
  std::vector<TimedSpeakerSegment> reconstruct(
      const SegmentationOutput& segmentation,
      const std::vector<std::vector<std::int64_t>>& chunkClusters,
      const std::vector<std::vector<double>>& centroids, const Reembed& reembed = {}) const;

  // The mean embedding of each speaker's segments.
  static std::map<std::string, std::vector<float>> speakerEmbeddings(
      const std::vector<TimedSpeakerSegment>& segments);

  // Runs of frames with one speaker heard but no cluster voted, at least `minDurationSeconds`.
  static std::vector<FrameRun> zeroVoteRuns(const std::vector<std::int64_t>& speakerCounts,
                                            const std::vector<std::vector<double>>& scoreSums,
                                            double frameDuration, double minDurationSeconds);
  static std::vector<TimedSpeakerSegment> mergeGaps(std::vector<TimedSpeakerSegment> segments,
                                                    double mergeGap);
  std::vector<TimedSpeakerSegment> enforceMinimumDuration(
      std::vector<TimedSpeakerSegment> segments) const;
  std::vector<TimedSpeakerSegment> makeExclusive(
      const std::vector<TimedSpeakerSegment>& segments) const;

 private:
  OfflineDiarizerConfig config_;
};

}  // namespace corvane
