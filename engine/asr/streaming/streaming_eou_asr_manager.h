#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/asr/streaming/eou_mel_front_end.h"
#include "engine/asr/streaming/streaming_asr_manager.h"
#include "engine/asr/streaming/streaming_asr_providers.h"
#include "engine/asr/streaming/streaming_chunk_size.h"
#include "engine/foundation/app_logger.h"
#include "engine/models/download_progress.h"
#include "platform/ml/ml_model_configuration.h"

namespace platform::ml {
class MLModel;
class MLMultiArray;
}  // namespace platform::ml

namespace corvane {

class AudioConverter;
class RnntDecoder;
class Tokenizer;

// The live recognizer of the end-of-utterance streaming model: fixed windows of the chosen chunk
// size go through a cache-aware encoder, whose caches carry from window to window, and the RNN-T
// decoder; the running text goes to the partial callback, and an end of utterance is confirmed
// once the model predicted it and `eouDebounceMs` of token-free stream time followed, at most
// once per stream.
//
// An operation holds the recognizer's mutex for its whole run; the callbacks are called under
// it and must not call back in. A window either succeeds whole or changes nothing (caches,
// decoder state, buffer, tokens, counters), so a failed window can be retried as it was.
class StreamingEouAsrManager : public StreamingAsrManager,
                               public StreamingAsrTokenTimestampProvider,
                               public StreamingAsrRawTokenProvider,
                               public StreamingAsrEouProvider {
 public:
  using TextCallback = std::function<void(const std::string&)>;

  static constexpr int sampleRate = 16000;
  static constexpr int hopLength = 160;

  explicit StreamingEouAsrManager(platform::ml::MLModelConfiguration configuration = {},
                                  StreamingChunkSize chunkSize = StreamingChunkSize::ms160,
                                  int eouDebounceMs = 1280, bool debugFeatures = false);
  ~StreamingEouAsrManager() override;

  // "Parakeet EOU 120M (" + the window's ms + "ms)".
  std::string displayName() const override;
  void loadModels() override;
  void appendAudio(const platform::audio::PcmBuffer& buffer) override;
  void processBufferedAudio() override;
  // Runs the window loop, then the rest of the buffer zero-padded to one window, and returns the
  // text of all tokens since the last finish or reset.
  std::string finish() override;
  void reset() override;
  void cleanup() override;
  void setPartialTranscriptCallback(PartialTranscriptCallback callback) override;
  std::string partialTranscript() const override;

  std::vector<int> tokenTimestampsMs() const override;
  std::vector<std::string> rawTokenStrings() const override;
  std::vector<int> eouTimestampsMs() const override;

  bool eouDetected() const;
  int eouDebounceMs() const;
  // Applies from the next window.
  void setEouDebounceMs(int milliseconds);
  platform::ml::MLModelConfiguration configuration() const;
  StreamingChunkSize chunkSize() const { return chunkSize_; }
  void setEouCallback(TextCallback callback);

  // Loads the models and "vocab.json" from a folder that holds them. With CORV_EOU_FUSED=1 and
  // "decoder_joint_decision_fused.mlmodelc" in the folder, the fused decoder is used.
  void loadModelsFromDirectory(const std::filesystem::path& folder);
  // Makes sure the chunk size's repository is in `folder` (default: the models folder's
  // "parakeet-eou-streaming"), downloading what is missing, then loads it.
  void downloadAndLoadModels(
      std::optional<std::filesystem::path> folder = std::nullopt,
      std::optional<platform::ml::MLModelConfiguration> configuration = std::nullopt,
      ProgressHandler progress = {});
  // Zero encoder state. A failure leaves the state it had not yet replaced.
  void resetStates();

  // appendAudio, then the window loop; always returns an empty text.
  std::string processAudio(const platform::audio::PcmBuffer& buffer);
  // Appends seconds × 16000 zeros (truncated). Throws std::invalid_argument for a duration that
  // is not finite or is negative.
  void appendSilence(double seconds);
  // One encoder and decoder step on one window of chunkSamples samples.
  void processChunk(std::span<const float> window);
  // The kept features as {"mel_features": [...], "count": n}, written atomically.
  void dumpDebugFeatures(const std::filesystem::path& file) const;

  EouMelFrontEnd::Features computeMelFeatures(std::span<const float> samples, float previousSample);

 private:
  struct EncoderState {
    std::shared_ptr<platform::ml::MLMultiArray> preCache;
    std::shared_ptr<platform::ml::MLMultiArray> cacheLastChannel;
    std::shared_ptr<platform::ml::MLMultiArray> cacheLastTime;
    std::shared_ptr<platform::ml::MLMultiArray> cacheLastChannelLen;
  };

  void loadFromDirectoryLocked(const std::filesystem::path& folder);
  void resetStatesLocked();
  void resetLocked();
  void runWindowLoop();
  void processChunkLocked(std::span<const float> window);
  void applyEndOfUtterance(bool windowHadTokens, bool predicted, int windowIndex,
                           std::vector<std::function<void()>>& calls);
  std::string transcriptLocked() const;

  const AppLogger logger_{"StreamingEOU"};
  const StreamingChunkSize chunkSize_;
  const StreamingChunkGeometry geometry_;
  std::unique_ptr<AudioConverter> audioConverter_;

  mutable std::mutex mutex_;
  int processedChunks_ = 0;
  std::shared_ptr<const platform::ml::MLModel> streamingEncoder_;
  std::shared_ptr<const platform::ml::MLModel> decoder_;
  std::shared_ptr<const platform::ml::MLModel> joint_;
  std::unique_ptr<RnntDecoder> rnntDecoder_;
  std::unique_ptr<Tokenizer> tokenizer_;
  EouMelFrontEnd melProcessor_;
  std::vector<float> audioBuffer_;
  std::vector<int> accumulatedTokenIds_;
  std::vector<int> accumulatedTokenTimestampsMs_;
  std::vector<std::string> accumulatedRawTokenStrings_;
  std::vector<int> accumulatedEouTimestampsMs_;
  bool eouDetected_ = false;
  TextCallback eouCallback_;
  TextCallback partialCallback_;
  int eouDebounceMs_;
  std::optional<long long> eouFirstDetectedAt_;
  long long totalSamplesProcessed_ = 0;
  platform::ml::MLModelConfiguration configuration_;
  const bool debugFeatures_;
  std::vector<float> debugFeatureBuffer_;
  EncoderState encoderState_;
};

}  // namespace corvane
