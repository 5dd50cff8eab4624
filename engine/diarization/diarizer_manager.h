#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/diarization/audio_validation.h"
#include "engine/diarization/diarization_result.h"
#include "engine/diarization/diarizer_config.h"
#include "engine/diarization/diarizer_models.h"
#include "engine/diarization/embedding_extractor.h"
#include "engine/diarization/segmentation_processor.h"
#include "engine/diarization/speaker_manager.h"

namespace corvane {

// Who spoke when: the recording in chunks through the segmentation model, one embedding per
// local speaker (overlap frames masked out), each matched against a speaker database the manager
// keeps, so a voice keeps its id across chunks and calls. One caller at a time.
class DiarizerManager {
 public:
  using ProgressHandler = std::function<void(double fraction)>;

  // Seconds between segmentation frames (270 samples at 16 kHz).
  static constexpr double frameStepSeconds = 0.016875;
  static constexpr std::int64_t segmentationWindow = 160000;

  explicit DiarizerManager(DiarizerConfig config = DiarizerConfig::defaultConfig());

  bool isAvailable() const { return models_.has_value(); }
  void initialize(DiarizerModels models);
  void cleanup();

  AudioValidationResult validateAudio(std::span<const float> samples) const {
    return AudioValidation::validateAudio(samples);
  }
  bool validateEmbedding(std::span<const float> embedding) const {
    return AudioValidation::validateEmbedding(embedding);
  }
  // Loads known speakers, skipping ids already held and sparing permanent ones.
  void initializeKnownSpeakers(const std::vector<Speaker>& speakers);

  // One embedding of a whole clip with every segmentation frame counted. Throws
  // DiarizerError(notInitialized) without models, (processingFailed) when the segmentation model
  // does not describe its frame count, (embeddingExtractionFailed) when nothing came back.
  std::vector<float> extractSpeakerEmbedding(std::span<const float> samples) const;

  // The recording's speaker segments, times offset by `atTime`. Throws
  // DiarizerError(notInitialized) without models, (processingFailed) for chunk settings that
  // cannot cover the audio (a step of zero or less, a chunk of no samples or longer than the
  // segmentation window, a sample rate of zero or less), and a model's error unchanged; the
  // speaker database keeps what the chunks before a failure changed.
  DiarizationResult performCompleteDiarization(std::span<const float> samples,
                                               std::int64_t sampleRate = 16000, double atTime = 0.0,
                                               const ProgressHandler& progressHandler = {});

  std::shared_ptr<const platform::ml::MLModel> segmentationModel() const;
  const SegmentationProcessor& segmentationProcessor() const { return segmentationProcessor_; }
  const std::shared_ptr<const EmbeddingExtractor>& embeddingExtractor() const {
    return embeddingExtractor_;
  }
  void setEmbeddingExtractor(std::shared_ptr<const EmbeddingExtractor> extractor) {
    embeddingExtractor_ = std::move(extractor);
  }
  const SpeakerManager& speakerManager() const { return speakerManager_; }
  void setSpeakerManager(SpeakerManager database) { speakerManager_ = std::move(database); }

 private:
  struct ChunkResult {
    std::vector<TimedSpeakerSegment> segments;
    double segmentationSeconds = 0.0;
    double embeddingSeconds = 0.0;
    double assignmentSeconds = 0.0;
  };

  ChunkResult diarizeChunk(std::span<const float> chunk, std::vector<float>& buffer,
                           double chunkOffset);
  std::string assignLocalSpeaker(const std::vector<float>& embedding, float activity);
  std::vector<TimedSpeakerSegment> buildTimedSegments(
      const std::vector<std::vector<float>>& activity,
      const std::vector<std::vector<float>>& embeddings, const std::vector<std::string>& labels,
      const std::vector<float>& speakerActivity, double chunkOffset) const;

  DiarizerConfig config_;
  std::optional<DiarizerModels> models_;
  SegmentationProcessor segmentationProcessor_;
  std::shared_ptr<const EmbeddingExtractor> embeddingExtractor_;
  SpeakerManager speakerManager_;
};

}  // namespace corvane
