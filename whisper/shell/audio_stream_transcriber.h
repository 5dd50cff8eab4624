#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "whisper/decoding/decoding_options.h"
#include "whisper/decoding/transcription_result.h"

namespace platform::clock {
class Clock;
}

namespace larkspur {

class AudioCapturing;
class AudioEncoding;
class FeatureExtracting;
class SegmentSeeking;
class TextDecoding;
class TranscribeTask;
class WhisperTokenizer;

// Live transcription of the default microphone: while recording it transcribes, again and
// again, everything captured since the last confirmed segment. Of each pass's segments all but
// the newest `requiredSegmentsForConfirmation` are confirmed for good. Operations run one at a
// time (one mutex); the state callback runs under it and must not call back in.
class AudioStreamTranscriber {
 public:
  struct State {
    bool isRecording = false;
    std::int64_t currentFallbacks = 0;
    std::int64_t lastBufferSize = 0;
    float lastConfirmedSegmentEndSeconds = 0;
    std::vector<float> bufferEnergy;
    std::string currentText;
    std::vector<TranscriptionSegment> confirmedSegments;
    std::vector<TranscriptionSegment> unconfirmedSegments;
    std::vector<std::string> unconfirmedText;
    friend bool operator==(const State&, const State&) = default;
  };
  // Told every change of the state, one field at a time: the state before and after.
  using StateChangeCallback = std::function<void(const State& oldState, const State& newState)>;

  // `audioProcessor` captures; when it also cuts windows, the passes use it for that. `clock`
  // times the pause between passes without enough new audio and must outlive the transcriber.
  AudioStreamTranscriber(std::shared_ptr<AudioEncoding> audioEncoder,
                         std::shared_ptr<FeatureExtracting> featureExtractor,
                         std::shared_ptr<SegmentSeeking> segmentSeeker,
                         std::shared_ptr<TextDecoding> textDecoder,
                         std::shared_ptr<const WhisperTokenizer> tokenizer,
                         std::shared_ptr<AudioCapturing> audioProcessor,
                         DecodingOptions decodingOptions,
                         std::int64_t requiredSegmentsForConfirmation, float silenceThreshold,
                         std::int64_t compressionCheckWindow, bool useVAD,
                         StateChangeCallback stateChangeCallback, platform::clock::Clock& clock);
  virtual ~AudioStreamTranscriber();
  AudioStreamTranscriber(const AudioStreamTranscriber&) = delete;
  AudioStreamTranscriber& operator=(const AudioStreamTranscriber&) = delete;

  State state() const;

  // Starts capture and runs passes until stopped, `stop` is requested or a pass fails; returns
  // then. Does nothing while already recording. A capture that does not start is thrown; a
  // failed pass is logged. Either way the recording ends with capture stopped, so a later start
  // starts afresh.
  void startStreamTranscription(std::stop_token stop = {});
  // Ends the recording; a pass under way finishes and its result is kept.
  void stopStreamTranscription();

  // One pass: transcribes the audio since the last confirmed segment when more than a second
  // arrived since the last pass (and, with voice detection, voice is heard), else waits 100 ms.
  virtual void transcribeNewAudio(std::stop_token stop = {});
  // Takes the capture's energy history into the state.
  virtual void handleAudioBuffer();
  // Follows a window's text as it is decoded.
  virtual void handleWindowProgress(const TranscriptionProgress& progress);
  // False stops the window: its newest tokens repeat too much or its log probability is too low.
  std::optional<bool> earlyStopDecision(const TranscriptionProgress& progress) const;

 protected:
  // Runs the transcribe task on the samples from the last confirmed end.
  virtual std::shared_ptr<TranscriptionResult> transcribeBufferedSamples(
      const std::vector<float>& samples, std::stop_token stop);

 private:
  void changeState(const std::function<void(State&)>& change);
  void handleResult(const TranscriptionResult& result);
  void endRecording();

  // What the capture's and the decoder's threads call back into; the transcriber leaves it on
  // destruction, so a late call finds nobody instead of a freed object.
  struct CallbackTarget {
    std::mutex mutex;
    AudioStreamTranscriber* transcriber = nullptr;
  };
  std::shared_ptr<CallbackTarget> callbackTarget_;

  mutable std::mutex mutex_;
  State state_;
  StateChangeCallback stateChangeCallback_;
  std::int64_t requiredSegmentsForConfirmation_;
  bool useVAD_;
  float silenceThreshold_;
  std::int64_t compressionCheckWindow_;
  std::unique_ptr<TranscribeTask> transcribeTask_;
  std::shared_ptr<AudioCapturing> audioProcessor_;
  DecodingOptions decodingOptions_;
  platform::clock::Clock& clock_;
};

}  // namespace larkspur
