#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>

#include "engine/diarization/diarizer_timeline.h"
#include "engine/diarization/sortformer/offline_sortformer_config.h"
#include "engine/diarization/sortformer/offline_sortformer_models.h"
#include "engine/foundation/app_logger.h"

namespace corvane {

class AudioMelSpectrogram;

// Diarizes a whole recording at once: overlapping windows of the offline model, each window's
// slots aligned with those merged so far, merged into one finalized timeline. Nothing carries
// over from one call to the next; one mutex runs the calls one at a time.
class OfflineSortformerDiarizer {
 public:
  // The default timeline: the configuration's speakers and frame length, thresholds 0.5, no
  // padding, every frame kept. A configuration the window plan cannot serve (other than 128 mel
  // bins or 4 speakers, an empty window or frame) or a timeline of another speaker count is
  // SortformerError(configurationError).
  explicit OfflineSortformerDiarizer(
      OfflineSortformerConfig config = OfflineSortformerConfig::offlineV2_1(),
      std::optional<DiarizerTimelineConfig> timelineConfig = std::nullopt);
  ~OfflineSortformerDiarizer();

  const OfflineSortformerConfig& config() const { return config_; }
  bool isAvailable() const;

  void initialize(const std::filesystem::path& modelPath,
                  platform::ml::MLComputeUnits computeUnits);
  void initializeFromHuggingFace(platform::ml::MLComputeUnits computeUnits,
                                 const ProgressHandler& progressHandler, std::stop_token stop = {});
  void initialize(OfflineSortformerModels models);

  std::unique_ptr<DiarizerTimeline> processComplete(std::span<const float> samples,
                                                    std::optional<double> sourceSampleRate);
  std::unique_ptr<DiarizerTimeline> processComplete(const std::filesystem::path& audioFileUrl);

 private:
  const AppLogger logger_;
  const OfflineSortformerConfig config_;
  const DiarizerTimelineConfig timelineConfig_;
  std::unique_ptr<AudioMelSpectrogram> melSpectrogram_;
  mutable std::mutex lock_;
  std::optional<OfflineSortformerModels> models_;
};

}  // namespace corvane
