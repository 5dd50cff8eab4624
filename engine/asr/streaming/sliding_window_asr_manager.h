#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "engine/asr/parakeet/tdt_decoder_state.h"
#include "engine/asr/streaming/sliding_window_asr_config.h"
#include "engine/asr/streaming/sliding_window_asr_error.h"
#include "engine/asr/streaming/sliding_window_update_stream.h"
#include "engine/asr/streaming/unbounded_channel.h"
#include "engine/asr/vocabulary/vocabulary_rescorer.h"
#include "engine/foundation/app_logger.h"
#include "engine/foundation/asr_result.h"
#include "engine/foundation/audio_source.h"
#include "engine/models/download_progress.h"

namespace platform::audio {
class PcmBuffer;
}

namespace corvane {

class AsrModels;
class SlidingWindowTranscriber;
class AudioConverter;
class CtcModels;
class VocabularyBoostingSession;
struct CustomVocabularyContext;

// Live transcription with the Parakeet TDT manager (through SlidingWindowTranscriber), which only
// transcribes whole pieces of audio: the stream is cut into overlapping windows (left context, a
// centre chunk, right context), each decoded as soon as its look-ahead has arrived, with the seam
// to the previous window repaired. Text is volatile until a confident window with enough stream
// behind it confirms it; every window publishes one update. One recognizer serves one audio source.
//
// streamAudio only enqueues: one thread per recognizer (started by start()) reads the queue and
// takes the recognizer's mutex per buffer, decode and rescoring included, so the other
// operations wait for a window in flight rather than interleave with it. finish() closes the
// queue and joins that thread before it locks.
class SlidingWindowAsrManager {
 public:
  explicit SlidingWindowAsrManager(SlidingWindowAsrConfig config);
  ~SlidingWindowAsrManager();
  SlidingWindowAsrManager(const SlidingWindowAsrManager&) = delete;
  SlidingWindowAsrManager& operator=(const SlidingWindowAsrManager&) = delete;

  std::string volatileTranscript() const;
  std::string confirmedTranscript() const;
  AudioSource audioSource() const;
  const SlidingWindowAsrConfig& config() const { return config_; }

  // Rescoring of every later window against `vocabulary`; on failure the previous setting stays.
  void configureVocabularyBoosting(CustomVocabularyContext vocabulary, const CtcModels& ctcModels,
                                   std::optional<VocabularyRescorer::Config> config = std::nullopt);
  // Downloads (when missing) and loads the v3 Parakeet set into `folder` (default models folder).
  void loadModels(std::optional<std::filesystem::path> folder = std::nullopt,
                  ProgressHandler progress = {});
  // A new transcription manager over `models`; it stays even when its initialization fails.
  void loadModelsWithProvided(const AsrModels& models);
  // Transcribes with `transcriber` from now on (loadModelsWithProvided makes one over the Parakeet
  // manager); windows already being decoded finish with the one they started with.
  void useTranscriber(std::shared_ptr<SlidingWindowTranscriber> transcriber);
  // Validates the configuration, needs models (ASRError notInitialized), and starts the
  // recognition thread for `source`.
  void start(AudioSource source);
  // Enqueues the buffer; never blocks, never fails. Dropped after finish or cancel.
  void streamAudio(std::shared_ptr<const platform::audio::PcmBuffer> buffer);
  // A new updates stream; only the newest one receives updates.
  SlidingWindowUpdateStream transcriptionUpdates();
  // Closes the input, waits for the rest to be decoded and returns the final transcript. Throws
  // the last window error when every window failed.
  std::string finish();
  void reset();
  void cleanup();
  void cancel();

  // The recognition thread's steps, public for the schedule's tests.
  void processNewSamples(std::span<const float> samples);
  void flushRemainingAudio();
  void recoverFromError(const std::exception& error);
  void resetDecoderState();

  // The window's text in the transcripts' vocabulary: the last word of what was rendered.
  static std::optional<std::string> renderedLastWord(
      const std::string& rawText, const std::string& renderedText,
      const std::vector<VocabularyRescorer::RescoringResult>& appliedReplacements);

  int processedChunks() const;
  int failedWindowCount() const;
  std::vector<int> accumulatedTokens() const;
  std::vector<int> accumulatedTokenTimestamps() const;

 private:
  struct UpdateSlot;

  void runRecognition(std::stop_token stop);
  void processNewSamplesLocked(std::span<const float> samples);
  void flushRemainingAudioLocked();
  void trimBuffer();
  void processWindow(std::span<const float> samples, std::int64_t windowStart, bool isLastChunk);
  void recordWindowFailure(const std::exception& error);
  void retractSeam(int dropCount);
  void updateConfirmation(const ASRResult& result, bool shouldConfirm);
  void recoverFromErrorLocked(const std::exception& error);
  void resetDecoderStateLocked();
  TdtDecoderState freshDecoderState() const;
  void publish(SlidingWindowTranscriptionUpdate update);
  std::string joinedTranscripts() const;

  const AppLogger logger_{"SlidingWindowASR"};
  std::unique_ptr<AudioConverter> audioConverter_;
  const SlidingWindowAsrConfig config_;
  const std::shared_ptr<UnboundedChannel<std::shared_ptr<const platform::audio::PcmBuffer>>> input_;
  const std::shared_ptr<UpdateSlot> updates_;
  // Cancels the recognition thread and the decode it runs; one per recognizer, never replaced.
  std::stop_source stopSource_;
  // Guards starting and joining the recognition thread.
  std::mutex taskMutex_;
  std::thread recognizerTask_;

  mutable std::mutex mutex_;
  std::shared_ptr<SlidingWindowTranscriber> transcriber_;
  AudioSource audioSource_ = AudioSource::microphone;
  std::optional<TdtDecoderState> decoderState_;
  int segmentIndex_ = 0;
  int lastProcessedFrame_ = 0;
  std::vector<int> accumulatedTokens_;
  std::vector<int> accumulatedTokenTimestamps_;
  std::optional<std::string> lastWindowRenderedLastWord_;
  std::vector<float> sampleBuffer_;
  std::int64_t bufferStartIndex_ = 0;
  std::int64_t nextWindowCenterStart_ = 0;
  std::string volatileTranscript_;
  std::string confirmedTranscript_;
  std::optional<std::chrono::system_clock::time_point> startTime_;
  int processedChunks_ = 0;
  int failedWindowCount_ = 0;
  std::optional<SlidingWindowAsrError> lastWindowError_;
  std::shared_ptr<const VocabularyBoostingSession> vocabularyBoosting_;
};

}  // namespace corvane
