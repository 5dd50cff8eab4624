#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/diarization/diarizer.h"
#include "engine/diarization/lseend/lseend_metadata.h"
#include "engine/foundation/app_logger.h"
#include "engine/models/download_progress.h"
#include "engine/models/model_names.h"
#include "platform/ml/ml_compute_units.h"

namespace corvane {

class LSEENDFeatureProvider;
class LSEENDModel;

// A streaming diarizer on one LS-EEND model: audio in pieces of any size, chunks of mel frames
// through the recurrent model, and every probability it gives handed to the timeline as final.
// No lock of its own: one caller at a time; the session, the model and the timeline guard
// themselves, and no two of their locks are held at once.
class LSEENDDiarizer : public Diarizer {
 public:
  // Thresholds 0.5, no pads or minimums; the slot count and frame length come from the model.
  static DiarizerTimelineConfig defaultTimelineConfig();

  explicit LSEENDDiarizer(std::optional<DiarizerTimelineConfig> timelineConfig = std::nullopt);
  // The feature session's errors are thrown and no diarizer made.
  explicit LSEENDDiarizer(std::shared_ptr<LSEENDModel> model,
                          std::optional<DiarizerTimelineConfig> timelineConfig = std::nullopt);
  LSEENDDiarizer(ModelNames::LSEEND::Variant variant, ModelNames::LSEEND::StepSize stepSize,
                 std::optional<DiarizerTimelineConfig> timelineConfig = std::nullopt);
  ~LSEENDDiarizer() override;

  // Installs a model with a new session and a new timeline; on error nothing changes.
  void initialize(std::shared_ptr<LSEENDModel> model);
  void initialize(ModelNames::LSEEND::Variant variant, ModelNames::LSEEND::StepSize stepSize,
                  const std::optional<std::filesystem::path>& cacheDirectory,
                  platform::ml::MLComputeUnits computeUnits,
                  const ProgressHandler& progressHandler = {}, std::stop_token stop = {});

  bool isAvailable() const override { return isAvailable_; }
  std::int64_t numFramesProcessed() const override;
  std::optional<std::int64_t> targetSampleRate() const override { return targetSampleRate_; }
  std::optional<double> modelFrameHz() const override { return modelFrameHz_; }
  std::optional<std::int64_t> numSpeakers() const override { return numSpeakers_; }
  DiarizerTimeline& timeline() override { return *timeline_; }
  std::int64_t framesFedToModel() const { return framesFedToModel_; }

  void addAudio(std::span<const float> samples,
                std::optional<std::int64_t> sourceSampleRate) override;
  std::optional<DiarizerTimelineUpdate> process() override;
  std::optional<DiarizerTimelineUpdate> processSamples(
      std::span<const float> samples, std::optional<std::int64_t> sourceSampleRate) override;
  bool process(DiarizerTimelineUpdate& update) override;
  bool processSamples(std::span<const float> samples, std::optional<std::int64_t> sourceSampleRate,
                      DiarizerTimelineUpdate& update) override;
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
  void install(std::shared_ptr<LSEENDModel> model, std::unique_ptr<LSEENDFeatureProvider> session);
  // Runs every ready chunk; false when there was none.
  bool runChunks(bool warmupTracking, const ProgressCallback* progress,
                 DiarizerTimelineUpdate& update);
  void startWholeRecording(std::optional<bool> keepingSpeakers);
  void finishWholeRecording(bool finalizeOnCompletion, const ProgressCallback& progress);
  // The slots an enrollment must not take: named speakers' when a name is given, else every
  // speaker's.
  std::set<std::int64_t> occupiedSpeakerIndices(const std::optional<std::string>& name) const;
  static std::optional<std::int64_t> chooseEnrolledIndex(const DiarizerTimelineUpdate& update,
                                                         const std::set<std::int64_t>& occupied,
                                                         const std::optional<std::string>& name,
                                                         bool overwritingAssignedSpeakerName);

  std::shared_ptr<LSEENDModel> model_;
  std::unique_ptr<LSEENDFeatureProvider> session_;
  std::unique_ptr<DiarizerTimeline> timeline_;
  bool isAvailable_ = false;
  std::optional<std::int64_t> targetSampleRate_;
  std::optional<double> modelFrameHz_;
  std::optional<std::int64_t> numSpeakers_;
  std::int64_t framesFedToModel_ = 0;
  DiarizerTimelineConfig timelineConfig_;
  bool finalized_ = false;
  AppLogger logger_{"LSEENDDiarizer"};
  std::vector<float> accumulator_;
};

}  // namespace corvane
