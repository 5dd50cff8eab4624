#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "whisper/decoding/decoding_options.h"
#include "whisper/decoding/decoding_state.h"
#include "whisper/decoding/text_decoding.h"
#include "whisper/decoding/transcription_progress_counter.h"
#include "whisper/decoding/transcription_result.h"

namespace larkspur {

class AudioEncoding;
class AudioProcessing;
class FeatureExtracting;
class SegmentSeeking;
class WhisperTokenizer;

// Turns one array of 16 kHz mono samples into one transcription: windows of at most 30 s
// inside the clip ranges asked for, each through log-mel, encoder and text decoder under a
// temperature fallback, then timed segments from the seeker. Holds no model of its own, so any
// stage can be another implementation. One run at a time per task.
class TranscribeTask {
 public:
  using SegmentDiscoveryCallback = std::function<void(const std::vector<TranscriptionSegment>&)>;

  // A null progress or audio processor is replaced by a new one.
  TranscribeTask(TranscriptionTimings currentTimings,
                 std::shared_ptr<TranscriptionProgressCounter> progress,
                 std::shared_ptr<AudioProcessing> audioProcessor,
                 std::shared_ptr<AudioEncoding> audioEncoder,
                 std::shared_ptr<FeatureExtracting> featureExtractor,
                 std::shared_ptr<SegmentSeeking> segmentSeeker,
                 std::shared_ptr<TextDecoding> textDecoder,
                 std::shared_ptr<const WhisperTokenizer> tokenizer);
  virtual ~TranscribeTask();

  const TranscriptionTimings& timings() const { return timings_; }
  const std::shared_ptr<TranscriptionProgressCounter>& progress() const { return progress_; }
  const std::shared_ptr<const WhisperTokenizer>& tokenizer() const { return tokenizer_; }
  void setTokenizer(std::shared_ptr<const WhisperTokenizer> tokenizer) {
    tokenizer_ = std::move(tokenizer);
  }
  void setSegmentDiscoveryCallback(SegmentDiscoveryCallback callback) {
    segmentDiscoveryCallback_ = std::move(callback);
  }

  // Throws WhisperError for a stage that gives nothing, the stages' own errors and
  // platform::CancellationError once `stop` is requested; no partial result.
  std::shared_ptr<TranscriptionResult> run(std::span<const float> audioArray,
                                           const std::optional<DecodingOptions>& decodeOptions,
                                           const TranscriptionCallback& callback,
                                           std::stop_token stop = {});

  // Non-special tokens decoded and trimmed of spaces and tabs; "en" without a language.
  std::shared_ptr<TranscriptionResult> finalizeTranscriptionResult(
      const std::vector<std::int64_t>& tokens, std::vector<TranscriptionSegment> segments,
      const std::optional<std::string>& language, const TranscriptionTimings& timings) const;

 protected:
  // Hooks for subclasses, around every window that has segments.
  virtual void windowPreprocess(const MultiArray& window, std::int64_t seek,
                                std::int64_t segmentSize);
  virtual std::vector<TranscriptionSegment> windowPostProcess(
      std::int64_t seek, std::int64_t segmentSize,
      std::vector<TranscriptionSegment> originalSegments);

 private:
  struct RelayCounts;
  struct RunState;

  void decodeWindow(RunState& state, std::span<const float> audio, std::int64_t seek,
                    std::int64_t clipEnd, std::int64_t windowLength, std::int64_t clipStart,
                    std::int64_t clipBaseCount, const TranscriptionCallback& callback,
                    std::stop_token stop, std::int64_t& nextSeek);
  DecodingResult decodeWithTemperatureFallback(RunState& state, const MultiArray& encoderOutput,
                                               const TranscriptionCallback& relay,
                                               std::stop_token stop);
  TranscriptionCallback progressRelay(const TranscriptionCallback& callback,
                                      std::int64_t windowIndex) const;

  TranscriptionTimings timings_;
  std::shared_ptr<TranscriptionProgressCounter> progress_;
  std::shared_ptr<AudioEncoding> audioEncoder_;
  std::shared_ptr<FeatureExtracting> featureExtractor_;
  std::shared_ptr<SegmentSeeking> segmentSeeker_;
  std::shared_ptr<TextDecoding> textDecoder_;
  std::shared_ptr<AudioProcessing> audioProcessor_;
  std::shared_ptr<const WhisperTokenizer> tokenizer_;
  SegmentDiscoveryCallback segmentDiscoveryCallback_;
  // What late progress reports read; they hold it weakly, so a report that arrives after the
  // task is gone finds nothing.
  std::shared_ptr<RelayCounts> relayCounts_;
};

}  // namespace larkspur
