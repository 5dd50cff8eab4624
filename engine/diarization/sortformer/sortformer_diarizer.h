#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/diarization/diarizer.h"
#include "engine/diarization/sortformer/sortformer_feature_stream.h"
#include "engine/diarization/sortformer/sortformer_models.h"
#include "engine/diarization/sortformer/sortformer_state_updater.h"
#include "engine/diarization/sortformer/sortformer_streaming_state.h"
#include "engine/foundation/app_logger.h"
#include "engine/models/sortformer_config.h"

namespace corvane {

// The streaming diarizer on one combined Sortformer network: audio in pieces becomes log-mel
// chunks, each run with the speaker cache and FIFO, and per-frame activities of four speakers
// go to the timeline, the chunk cores as final frames and the latest right context as
// tentative ones.
//
// One mutex serializes every operation for its whole length, predictions included; the
// timeline's own lock is taken inside it, never the other way round.
class SortformerDiarizer final : public Diarizer {
 public:
  SortformerDiarizer(SortformerConfig config, const DiarizerTimelineConfig& timelineConfig);
  ~SortformerDiarizer() override;

  // Loads and compiles the model package at `mainModelPath`; its errors leave the diarizer as
  // it was.
  void initialize(const std::filesystem::path& mainModelPath,
                  std::optional<platform::ml::MLComputeUnits> computeUnits);
  void initialize(SortformerModels models);

  bool isAvailable() const override;
  std::int64_t numFramesProcessed() const override;
  std::optional<std::int64_t> targetSampleRate() const override { return config_.sampleRate; }
  std::optional<double> modelFrameHz() const override {
    return 1.0 / static_cast<double>(config_.frameDurationSeconds());
  }
  std::optional<std::int64_t> numSpeakers() const override { return config_.numSpeakers; }
  DiarizerTimeline& timeline() override { return timeline_; }
  SortformerStreamingState state() const;
  const SortformerConfig& config() const { return config_; }

  void addAudio(std::span<const float> samples,
                std::optional<std::int64_t> sourceSampleRate) override;
  std::optional<DiarizerTimelineUpdate> process() override;
  bool process(DiarizerTimelineUpdate& update) override;
  bool processSamples(std::span<const float> samples, std::optional<std::int64_t> sourceSampleRate,
                      DiarizerTimelineUpdate& update) override;
  std::optional<DiarizerTimelineUpdate> processSamples(
      std::span<const float> samples, std::optional<std::int64_t> sourceSampleRate) override;
  DiarizerTimeline& processComplete(std::span<const float> samples,
                                    std::optional<std::int64_t> sourceSampleRate,
                                    std::optional<bool> keepingSpeakers, bool finalizeOnCompletion,
                                    const ProgressCallback& progressCallback) override;
  DiarizerTimeline& processCompleteFile(const std::filesystem::path& url,
                                        std::optional<bool> keepingSpeakers,
                                        bool finalizeOnCompletion,
                                        const ProgressCallback& progressCallback) override;
  void reset() override;
  void cleanup() override;
  std::shared_ptr<DiarizerSpeaker> enrollSpeaker(std::span<const float> samples,
                                                 std::optional<std::int64_t> sourceSampleRate,
                                                 std::optional<std::string> name,
                                                 bool overwritingAssignedSpeakerName) override;
  std::optional<DiarizerTimelineUpdate> finalizeSession() override;

 private:
  // The activities of the chunks one pass ran; the latest chunk's right context is tentative.
  struct ChunkPass {
    std::vector<float> confirmed;
    std::vector<float> tentative;
  };

  std::vector<float> resampled(std::span<const float> samples,
                               std::optional<std::int64_t> sourceSampleRate) const;
  void requireModel() const;
  void checkEmbeddedConfig(const SortformerModels& models) const;
  void installModels(SortformerModels models);
  void bufferAudio(std::span<const float> samples);
  // Runs every chunk the features allow; on an error the chunks run so far stay in `pass`.
  void runAvailableChunks(ChunkPass& pass);
  // One model chunk through the state update into `pass`.
  void runChunk(std::span<const float> features, std::int64_t melFrames,
                std::int64_t leftContextFrames, std::int64_t rightContextFrames, ChunkPass& pass);
  // The chunk step: the chunks run reach the timeline even when a later one fails.
  bool processLocked(DiarizerTimelineUpdate& update);
  // The pass's frames into the timeline; false when it holds none.
  bool deliver(const ChunkPass& pass, DiarizerTimelineUpdate& update);
  void resetFeatures();
  void resetSession(bool keepingSpeakers);
  DiarizerTimeline& processCompleteLocked(std::span<const float> samples,
                                          std::optional<bool> keepingSpeakers,
                                          bool finalizeOnCompletion,
                                          const ProgressCallback& progressCallback);

  mutable std::mutex lock_;
  const SortformerConfig config_;
  const AppLogger logger_;
  const SortformerStateUpdater stateUpdater_;
  DiarizerTimeline timeline_;
  SortformerStreamingState state_;
  std::int64_t numFramesProcessed_ = 0;
  bool finalized_ = false;
  std::optional<SortformerModels> models_;
  SortformerFeatureStream features_;
  bool warnedDroppedAudio_ = false;
  std::int64_t diarizerChunkIndex_ = 0;
  ChunkPass pass_;                            // reused by every call
  SortformerModels::MainModelOutput output_;  // reused by every chunk
  StreamingUpdateResult update_;              // reused by every chunk
  SortformerCompressionBuffers compression_;  // reused by every compression of the cache
  DiarizerTimelineUpdate failedDelivery_;     // the frames of a pass that ended in an error
};

}  // namespace corvane
