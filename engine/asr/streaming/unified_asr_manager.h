#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/asr/parakeet/chunk_token.h"
#include "engine/asr/streaming/streaming_asr_manager.h"
#include "engine/asr/streaming/unified_batch_layout.h"
#include "engine/asr/streaming/unified_config.h"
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
class UnifiedMelExtractor;
class UnifiedRnntDecoder;
class VocabularyBoostingSession;

// The batch recognizer of the Parakeet Unified models: the whole buffer in windows of about 15 s,
// each decoded from a blank decoder state, their tokens joined across the 2 s overlaps by the
// Parakeet chunk merger. Through the streaming interface it only collects audio and transcribes
// it all at finish().
class UnifiedAsrManager final : public StreamingAsrManager {
 public:
  struct TranscriptionWithTimings {
    std::string text;
    std::vector<TokenTiming> tokenTimings;
  };

  // Without a configuration the encoder runs on the CPU and Neural Engine with low-precision
  // accumulation allowed.
  explicit UnifiedAsrManager(
      std::optional<platform::ml::MLModelConfiguration> configuration = std::nullopt,
      UnifiedConfig config = {},
      UnifiedEncoderPrecision encoderPrecision = UnifiedEncoderPrecision::int8);
  ~UnifiedAsrManager() override;

  const UnifiedConfig& config() const { return config_; }
  const UnifiedBatchLayout& layout() const { return layout_; }
  platform::ml::MLModelConfiguration mlConfiguration() const;

  void loadModelsFromDirectory(const std::filesystem::path& folder);
  void downloadAndLoadModels(
      const std::optional<std::filesystem::path>& modelsFolder = std::nullopt,
      const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
      const ProgressHandler& progress = {}, const TransferContext& context = {});

  // Transcripts are corrected against the vocabulary from now on. Throws the session's error and
  // keeps the earlier session, or none.
  void configureVocabularyBoosting(CustomVocabularyContext vocabulary, const CtcModels& ctcModels,
                                   std::optional<VocabularyRescorer::Config> config = std::nullopt);

  // 16 kHz mono samples. Throws ASRError(notInitialized) before the models are loaded, and the
  // first error of any window.
  std::string transcribe(std::span<const float> samples);
  TranscriptionWithTimings transcribeWithTimings(std::span<const float> samples);
  std::string transcribeBuffer(const platform::audio::PcmBuffer& buffer);

  // Timings of the entries whose ids have a piece: a token never outlasts the start of the next
  // one, and the last never the audio.
  static std::vector<TokenTiming> tokenTimings(const std::vector<ChunkToken>& entries,
                                               const std::map<std::int64_t, std::string>& pieces,
                                               std::optional<double> audioDuration,
                                               double frameDuration);

  std::string displayName() const override;
  void loadModels() override;
  void appendAudio(const platform::audio::PcmBuffer& buffer) override;
  // Also collects samples that are already 16 kHz mono.
  void appendSamples(std::span<const float> samples);
  // Collects nothing more: the audio is decoded at finish().
  void processBufferedAudio() override {}
  // Transcribes everything collected; a failure keeps it for another try.
  std::string finish() override;
  void reset() override;
  void cleanup() override;
  void setPartialTranscriptCallback(PartialTranscriptCallback callback) override;
  std::string partialTranscript() const override;

 private:
  void loadModelsFromDirectoryLocked(const std::filesystem::path& folder);
  std::vector<ChunkToken> decodeTokens(std::span<const float> samples);
  std::vector<ChunkToken> decodeWindow(std::span<const float> samples, std::int64_t start,
                                       std::int64_t end);
  std::string textOf(const std::vector<ChunkToken>& entries) const;
  std::string transcribeLocked(std::span<const float> samples);
  std::vector<TokenTiming> timingsOf(const std::vector<ChunkToken>& entries,
                                     std::size_t sampleCount) const;
  // The text corrected by the session, or unchanged without one or without a result.
  std::string applyVocabularyRescoring(std::string text, std::span<const TokenTiming> timings,
                                       std::span<const float> samples) const;
  void resetLocked();

  mutable std::mutex mutex_;
  AppLogger logger_{"UnifiedOffline"};
  std::shared_ptr<platform::ml::MLModel> encoder_;
  std::shared_ptr<platform::ml::MLModel> decoder_;
  std::shared_ptr<platform::ml::MLModel> jointDecision_;
  std::unique_ptr<UnifiedRnntDecoder> rnntDecoder_;
  std::unique_ptr<Tokenizer> tokenizer_;
  std::unique_ptr<UnifiedMelExtractor> melExtractor_;
  AudioConverter audioConverter_;
  UnifiedConfig config_;
  UnifiedEncoderPrecision encoderPrecision_;
  UnifiedBatchLayout layout_;
  std::vector<float> bufferedSamples_;
  std::string lastTranscript_;
  PartialTranscriptCallback partialCallback_;
  std::unique_ptr<VocabularyBoostingSession> vocabularyBoosting_;
  platform::ml::MLModelConfiguration mlConfiguration_;
};

}  // namespace corvane
