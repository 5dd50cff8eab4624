#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/asr/parakeet/asr_models.h"
#include "engine/asr/parakeet/parakeet_vocabulary.h"
#include "engine/asr/parakeet/sliding_window_result.h"
#include "engine/asr/parakeet/tdt_decoder_state.h"
#include "engine/asr/parakeet/tdt_hypothesis.h"
#include "engine/asr/parakeet/window_seam.h"
#include "engine/foundation/app_logger.h"
#include "engine/foundation/asr_config.h"
#include "engine/foundation/asr_result.h"
#include "engine/foundation/audio_sample_source.h"
#include "engine/foundation/language.h"
#include "engine/foundation/progress_emitter.h"
#include "platform/ml/ml_prediction_options.h"

namespace platform::audio {
class PcmBuffer;
}  // namespace platform::audio

namespace platform::ml {
class MLFeatureProvider;
class MLModel;
}  // namespace platform::ml

namespace corvane {

class AudioConverter;

// The batch Parakeet TDT recognizer: holds one loaded model set and turns samples, a PCM buffer
// or an audio file into an ASRResult. Audio of up to one model window (15 s) is decoded in one
// pass with the caller's decoder state; longer audio goes to ChunkProcessor, which decodes its
// chunks on a pool of recognizers sharing this one's models.
//
// Thread safety: every operation may be called from any thread. The installed models, vocabulary
// and punctuation ids form one immutable snapshot that an operation takes when it starts, so
// initialize() and cleanup() never disturb a pass in flight, and the chunk processor may run
// passes of this recognizer on its worker threads while a transcription of it is waiting for
// them. A pass keeps no state of its own between calls: everything it changes is the caller's
// TdtDecoderState, which belongs to one call at a time.
//
// Long operations take a std::stop_token; a requested stop is seen before each model prediction
// and inside the decoder, and ends the call with platform::CancellationError.
class AsrManager {
 public:
  static constexpr int windowSamples = 240000;
  static constexpr int samplesPerFrame = 1280;
  // The longest audio padToWholeFrames still pads: 187 whole frames fit in one window.
  static constexpr int maxPaddedFrames = 187;

  // Which lengths an inference pass tells the models. The empty set is the normal pass.
  class InferenceLengthPolicy {
   public:
    static const InferenceLengthPolicy encoderFull;
    static const InferenceLengthPolicy preprocessorFull;
    static const InferenceLengthPolicy trimmedTail;

    constexpr InferenceLengthPolicy() = default;
    constexpr explicit InferenceLengthPolicy(std::int64_t rawValue) : rawValue_(rawValue) {}
    InferenceLengthPolicy(std::initializer_list<InferenceLengthPolicy> options);

    constexpr std::int64_t rawValue() const { return rawValue_; }
    constexpr bool isEmpty() const { return rawValue_ == 0; }
    constexpr bool contains(InferenceLengthPolicy other) const {
      return (rawValue_ & other.rawValue_) == other.rawValue_;
    }
    constexpr InferenceLengthPolicy operator|(InferenceLengthPolicy other) const {
      return InferenceLengthPolicy(rawValue_ | other.rawValue_);
    }
    constexpr InferenceLengthPolicy operator&(InferenceLengthPolicy other) const {
      return InferenceLengthPolicy(rawValue_ & other.rawValue_);
    }
    constexpr InferenceLengthPolicy subtracting(InferenceLengthPolicy other) const {
      return InferenceLengthPolicy(rawValue_ & ~other.rawValue_);
    }
    constexpr bool operator==(const InferenceLengthPolicy&) const = default;

    // "encoderFull", "preprocessorFull", "trimmedTail" of the options present, joined with "+";
    // "actual" for the empty set.
    std::string description() const;

    // The policies the empty-decode retry tries, in order.
    static const std::array<InferenceLengthPolicy, 5>& retryOrder();

   private:
    std::int64_t rawValue_ = 0;
  };

  // Where one pass sits in its stream, passed through to the decoder unchanged, and how much of
  // the buffer is real audio.
  struct InferencePassOptions {
    // Real samples at the start of the buffer; none means the whole buffer.
    std::optional<int> validSampleCount;
    // Encoder frames holding real audio; none means derived from the valid samples.
    std::optional<int> actualAudioFrames;
    int contextFrameAdjustment = 0;
    bool isLastChunk = true;
    int globalFrameOffset = 0;
    std::optional<Language> language;
    std::optional<int> emitFromGlobalFrame;
    std::optional<int> startFrameOverride;
  };

  struct InferenceResult {
    TdtHypothesis hypothesis;
    // The encoder's "encoder_length".
    int encoderSequenceLength = 0;
  };

  using SlidingWindowResult = corvane::SlidingWindowResult;

  // A recognizer without models unless `models` is given. Pre-warms the shared array pool for one
  // window in the background and opens the progress stream.
  explicit AsrManager(ASRConfig config, std::optional<AsrModels> models = std::nullopt);
  ~AsrManager();
  AsrManager(const AsrManager&) = delete;
  AsrManager& operator=(const AsrManager&) = delete;

  const ASRConfig& config() const { return config_; }
  const AppLogger& logger() const { return logger_; }

  // ---- Models and lifecycle.

  // Installs a model set, replacing the models, the vocabulary and the punctuation ids at once.
  void initialize(AsrModels models);
  // Drops the models (the vocabulary and punctuation ids stay) and empties the shared array pool
  // in the background. initialize() makes the recognizer ready again.
  void cleanup();
  // Empties the shared array pool in the background.
  void clearArrayCache();
  // Waits for the background tasks started so far (pool pre-warm and emptying); the destructor
  // does the same.
  void waitForBackgroundTasks();

  // The decoder and joint are loaded, and the front end the installed version needs.
  bool isAvailable() const;
  // The override when set; otherwise false for an installed v3-family set, true in every other
  // case.
  bool usesMelChunkContext() const;
  // True for an installed tdtCtc110m set; no value otherwise (never false).
  std::optional<bool> isTdtCtc110mModel() const;
  std::optional<AsrModels> asrModels() const;
  // The installed (or last installed) vocabulary; empty before any installation.
  std::shared_ptr<const ParakeetVocabulary> vocabulary() const;
  // Sentence-end ids of the vocabulary; {7883, 7956, 8020} before any installation.
  std::set<int> punctuationTokenIds() const;
  // Options for every preprocessor and encoder prediction: no output backings.
  const platform::ml::MLPredictionOptions& predictionOptions() const { return predictionOptions_; }

  // ---- Progress of long transcriptions (more than one window).

  // The current progress stream, or a new one that starts with 0.0.
  ProgressStream progressStream();
  // The callback the chunk processor reports through: publishes each fraction, clamped to 0…1,
  // while a stream is active. It holds the recognizer's emitter weakly, so a pending chunk task
  // does not keep a released recognizer alive.
  std::function<void(double)> relayProgress() const;

  // ---- Transcription. The caller's decoder state is read and updated in place by audio of up to
  // one window; longer audio decodes every chunk from its own state and leaves it alone.

  // Throws ASRError(notInitialized) without models, ASRError(invalidAudioData) below 0.3 s, and
  // the errors of the passes and of the chunked pipeline unchanged. Audio longer than one window
  // finishes the progress stream, with 1.0 or with the error.
  ASRResult transcribeSamples(std::span<const float> samples, TdtDecoderState& decoderState,
                              std::optional<Language> language = std::nullopt,
                              std::stop_token stop = {});
  // The buffer's first channel when it is already 16 kHz mono float, else converted; converter
  // errors pass through.
  ASRResult transcribeBuffer(const platform::audio::PcmBuffer& buffer,
                             TdtDecoderState& decoderState,
                             std::optional<Language> language = std::nullopt,
                             std::stop_token stop = {});
  // Files longer than ASRConfig::streamingThreshold (while streaming is enabled) are transcribed
  // through a disk-backed sample source, never held in memory whole; others are read whole. File
  // and converter errors pass through.
  ASRResult transcribeFile(const std::filesystem::path& file, TdtDecoderState& decoderState,
                           std::optional<Language> language = std::nullopt,
                           std::stop_token stop = {});
  // The file through a disk-backed sample source and the chunked pipeline; the temporary sample
  // file is deleted on every outcome.
  ASRResult transcribeFileStreaming(const std::filesystem::path& file,
                                    std::optional<Language> language = std::nullopt,
                                    std::stop_token stop = {});
  // The core of transcribeSamples, without progress reporting.
  ASRResult transcribeWithState(std::span<const float> samples, TdtDecoderState& decoderState,
                                std::optional<Language> language = std::nullopt,
                                std::stop_token stop = {});

  // One window of the streaming sliding-window recognizer (at most 240000 samples), decoded
  // against the text accumulated so far: decoding restarts 5 frames before the last word of
  // `previousTokens`, and the seam step removes what both windows heard.
  SlidingWindowResult transcribeSlidingWindow(std::span<const float> samples,
                                              TdtDecoderState& decoderState,
                                              std::span<const int> previousTokens,
                                              std::optional<std::span<const int>> previousFrames,
                                              int globalFrameOffset, bool isLastChunk,
                                              std::optional<Language> language = std::nullopt,
                                              std::stop_token stop = {});

  // ---- Inference passes, used by the transcription paths and the chunk processor.

  // Preprocessor, encoder (for a split front end) and greedy decoder over `samples`, which the
  // caller has padded to the length the models should see. Throws ASRError(notInitialized) when
  // a model is missing, ASRError(processingFailed) for malformed encoder outputs, and the errors
  // of the models and of the decoder unchanged.
  InferenceResult runInferencePass(std::span<const float> samples,
                                   const InferencePassOptions& options,
                                   InferenceLengthPolicy lengthPolicy,
                                   TdtDecoderState& decoderState, std::stop_token stop = {});
  // runInferencePass with the empty-decode retry: for a v3-family set over audio that holds
  // sound, a pass that decodes nothing is run again from the same starting state under each
  // policy of InferenceLengthPolicy::retryOrder(), and the first trusted result is used. Only an
  // accepted retry's state reaches the caller.
  InferenceResult decodeWithLengthPolicyRetry(std::span<const float> samples,
                                              const InferencePassOptions& options,
                                              TdtDecoderState& decoderState,
                                              std::stop_token stop = {});

  // The preprocessor's input: "audio_signal" [1, N] from the shared array pool and a fresh
  // "audio_length" holding `actualLength` (N when absent). The caller returns the pooled array.
  std::shared_ptr<platform::ml::MLFeatureProvider> preparePreprocessorInput(
      std::span<const float> samples, std::optional<int> actualLength) const;
  // The encoder's inputs from the preprocessor's output, else from its input. Throws
  // ASRError(processingFailed) naming an input found in neither.
  static std::shared_ptr<const platform::ml::MLFeatureProvider> buildEncoderInput(
      const platform::ml::MLModel& encoder,
      std::shared_ptr<const platform::ml::MLFeatureProvider> primary,
      const platform::ml::MLFeatureProvider& fallback);
  // A copy whose "mel_length" is the full number of mel frames, when the provider has a rank-3
  // "mel" and a "mel_length"; else the provider itself.
  static std::shared_ptr<const platform::ml::MLFeatureProvider> withFullMelLength(
      std::shared_ptr<const platform::ml::MLFeatureProvider> provider);

  // Zeros up to the next whole frame when `enabled` and the result still fits 187 frames.
  // Returns the length of the (possibly padded) buffer.
  static int padToWholeFrames(std::vector<float>& samples, bool enabled);

  // At least 32000 valid samples with a root mean square of at least 0.003.
  static bool qualifiesForEmptyDecodeRetry(std::span<const float> samples, int validLength);
  // At least 2 tokens with a mean confidence of at least 0.7.
  static bool acceptsRetryHypothesis(const TdtHypothesis& hypothesis);

  // ---- Text, timings and confidence of decoded tokens.

  // The pieces of the ids (unknown ids skipped) joined, "▁" read as a space, spaces and tabs
  // trimmed from both ends.
  std::string convertTokensToText(std::span<const int> tokenIds) const;
  // 0.1 for an empty transcript; else the mean token confidence clamped to [0.1, 1.0]; 0.5 with a
  // warning when the confidences do not match the tokens.
  float calculateConfidence(int tokenCount, bool isEmpty, std::span<const float> confidences) const;
  // Timings in emission-frame order, start times shifted back by TDT_EMISSION_DELAY_FRAMES
  // (default 1 frame); empty when the lists do not line up.
  std::vector<TokenTiming> buildTokenTimings(std::span<const int> tokenIds,
                                             std::span<const int> timestamps,
                                             std::span<const float> confidences,
                                             std::span<const int> durations) const;

  // ---- The window seam step of the sliding-window recognizer.

  // Decides which leading tokens of a new window repeat the accumulated text and how many
  // trailing previous tokens to withdraw.
  WindowSeam::Result dedupeWindowSeam(const WindowSeam::Window& window,
                                      std::span<const int> previousTokens,
                                      std::optional<std::span<const int>> previousFrames,
                                      const WindowSeam::Context& context) const;

 private:
  struct Installed;

  std::shared_ptr<const Installed> installed() const;
  void install(AsrModels models);
  void startBackgroundTask(std::function<void()> task);
  ASRResult transcribeChunked(std::shared_ptr<const AudioSampleSource> source,
                              std::chrono::steady_clock::time_point startTime,
                              std::optional<Language> language, std::stop_token stop);
  ASRResult finishingProgress(std::int64_t sampleCount, const std::function<ASRResult()>& work);
  InferenceResult retryEmptyDecode(std::span<const float> samples,
                                   const InferencePassOptions& options,
                                   const TdtDecoderState& snapshot, TdtDecoderState& decoderState,
                                   InferenceResult first, std::stop_token stop);

  AppLogger logger_{"ASR"};
  const ASRConfig config_;
  std::unique_ptr<AudioConverter> audioConverter_;
  const std::shared_ptr<ProgressEmitter> progressEmitter_;
  const platform::ml::MLPredictionOptions predictionOptions_;

  mutable std::mutex mutex_;
  std::shared_ptr<const Installed> installed_;
  std::vector<std::future<void>> backgroundTasks_;
};

}  // namespace corvane
