#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/asr/streaming/streaming_asr_manager.h"
#include "engine/asr/streaming/unified_config.h"
#include "engine/asr/streaming/unified_rnnt_decoder.h"
#include "engine/asr/streaming/unified_streaming_windower.h"
#include "engine/asr/streaming/unified_vocabulary_segments.h"
#include "engine/asr/vocabulary/vocabulary_rescorer.h"
#include "engine/foundation/app_logger.h"
#include "engine/foundation/asr_result.h"
#include "engine/foundation/audio_converter.h"
#include "engine/models/download_progress.h"
#include "engine/models/stream_download.h"
#include "platform/ml/ml_model_configuration.h"

namespace platform::ml {
class MLModel;
}  // namespace platform::ml

namespace corvane {

class Tokenizer;
class VocabularyBoostingSession;
class UnifiedMelExtractor;

// The live recognizer of the Parakeet Unified models, the application's default live engine.
// Whenever a chunk of new audio is complete it re-encodes a window of left context, that chunk
// and its look-ahead, decodes the chunk's frames with the RNN-T decoder carried across windows,
// and reports the whole transcript so far through the partial-transcript callback.
//
// A window whose encoding or decoding fails leaves the frames it did not decode to the next
// window, which holds them in its left context; a failed final flush is run again by the next
// finish().
class StreamingUnifiedAsrManager final : public StreamingAsrManager {
 public:
  // Without a configuration the encoder runs on the CPU and Neural Engine with low-precision
  // accumulation allowed.
  explicit StreamingUnifiedAsrManager(
      std::optional<platform::ml::MLModelConfiguration> configuration = std::nullopt,
      UnifiedConfig config = {},
      UnifiedEncoderPrecision encoderPrecision = UnifiedEncoderPrecision::int8);
  ~StreamingUnifiedAsrManager() override;

  const UnifiedConfig& config() const { return config_; }
  UnifiedEncoderPrecision encoderPrecision() const { return encoderPrecision_; }
  platform::ml::MLModelConfiguration mlConfiguration() const;
  void setMlConfiguration(platform::ml::MLModelConfiguration configuration);

  // Loads the three models, the vocabulary and the front end from a folder holding the files.
  void loadModelsFromDirectory(const std::filesystem::path& folder);
  // Makes the repository's files complete under `modelsFolder` (the default models folder when
  // absent), downloading what is missing, then loads them.
  void downloadAndLoadModels(
      const std::optional<std::filesystem::path>& modelsFolder = std::nullopt,
      const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
      const ProgressHandler& progress = {}, const TransferContext& context = {});

  // From now on the text decoded so far stays as it is and later text is corrected against the
  // vocabulary in segments of at least 15 s of audio, and at finish. Throws the session's error
  // and keeps the earlier session, or none.
  void configureVocabularyBoosting(CustomVocabularyContext vocabulary, const CtcModels& ctcModels,
                                   std::optional<VocabularyRescorer::Config> config = std::nullopt);

  std::string displayName() const override;
  void loadModels() override;
  void appendAudio(const platform::audio::PcmBuffer& buffer) override;
  // Also appends samples that are already 16 kHz mono.
  void appendSamples(std::span<const float> samples);
  void processBufferedAudio() override;
  std::string finish() override;
  void reset() override;
  void cleanup() override;
  void setPartialTranscriptCallback(PartialTranscriptCallback callback) override;
  std::string partialTranscript() const override;

  // The timings of the tokens emitted since the last take, as tokens or grouped into words.
  std::vector<TokenTiming> takePendingTokenTimings();
  std::vector<WordTiming> takeWordTimings();
  // Every token id of the utterance, in order.
  std::vector<int> accumulatedTokenIds() const;
  // Windows processed since the last reset.
  int processedChunks() const;
  // The absolute sample index of the first sample still held; older audio has been dropped.
  std::int64_t samplesGlobalStart() const;

 private:
  void loadModelsFromDirectoryLocked(const std::filesystem::path& folder);
  void requireDecodingModels() const;
  void runWindows(bool isFinal);
  void processWindow(const UnifiedStreamingWindow& window);
  void appendTokenTimings(const std::vector<UnifiedRnntDecoder::Emission>& emissions);
  void trimConsumedSamples();
  void resetLocked();
  void applyVocabularyRescoring(bool isFinal);
  std::string transcriptText() const;

  mutable std::mutex mutex_;
  AppLogger logger_{"UnifiedStreaming"};
  std::shared_ptr<platform::ml::MLModel> encoder_;
  std::shared_ptr<platform::ml::MLModel> decoder_;
  std::shared_ptr<platform::ml::MLModel> jointDecision_;
  std::unique_ptr<UnifiedMelExtractor> melExtractor_;
  AudioConverter audioConverter_;
  std::unique_ptr<Tokenizer> tokenizer_;
  UnifiedConfig config_;
  UnifiedEncoderPrecision encoderPrecision_;
  std::vector<float> samples_;
  std::int64_t samplesGlobalStart_ = 0;
  UnifiedStreamingWindower windower_;
  std::unique_ptr<UnifiedRnntDecoder> rnntDecoder_;
  std::vector<int> accumulatedTokenIds_;
  std::string transcriptCache_;
  std::vector<TokenTiming> pendingTokenTimings_;
  PartialTranscriptCallback partialCallback_;
  int processedChunks_ = 0;
  std::unique_ptr<VocabularyBoostingSession> vocabularyBoosting_;
  UnifiedVocabularySegments vocabSegments_;
  platform::ml::MLModelConfiguration mlConfiguration_;
};

}  // namespace corvane
