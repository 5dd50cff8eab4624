#pragma once

#include <functional>
#include <memory>
#include <stop_token>

#include "engine/diarization/offline/offline_diarization_records.h"
#include "engine/diarization/offline/offline_diarizer_config.h"

namespace platform::ml {
class MLModel;
}

namespace corvane {

class ANEMemoryOptimizer;
class AudioSampleSource;

// Runs the segmentation model over a whole recording in overlapping windows, up to 32 a call,
// and decodes its powerset classes into per-frame log-probabilities and an activity mask of three
// local speakers. One processor per run: its buffers are reused by key.
class OfflineSegmentationProcessor {
 public:
  // Answers true once it wants no more chunks; the run still completes its output.
  using ChunkHandler = std::function<bool(const SegmentationChunk&)>;

  static constexpr std::int64_t localSpeakers = 3;
  static constexpr std::int64_t maxBatch = 32;

  OfflineSegmentationProcessor();
  ~OfflineSegmentationProcessor();

  // Throws OfflineDiarizationError: noSpeechDetected for a source without samples,
  // processingFailed for no window, an output it cannot read, or a model that answers no window
  // of a batch; platform::CancellationError when `stop` is requested (after the warm-up, before
  // each prediction, after each batch); the model's and the source's errors as they come. A
  // model that answers fewer windows than sent is asked again for the rest.
  SegmentationOutput process(const AudioSampleSource& audioSource,
                             const platform::ml::MLModel& segmentationModel,
                             const OfflineDiarizerConfig::Segmentation& config,
                             const ChunkHandler& onChunk = {}, std::stop_token stop = {});

  // Speakers active in each powerset class: none, each alone, each pair, all three.
  static const std::vector<std::vector<std::int64_t>>& powerset();

 private:
  std::unique_ptr<ANEMemoryOptimizer> memoryOptimizer_;
};

}  // namespace corvane
