#pragma once

#include <QCoro/QCoroTask>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/transcription/live_session.h"
#include "app/transcription/speech_detector.h"
#include "platform/async/detached_task.h"

namespace platform::async {
class SerialExecutor;
}

namespace sayl {

class RecordingSpeechScores;

// The transcription service's voice-activity detector and the speech check over a finished
// recording. The detector is loaded once, by whichever caller asks first, shared by every caller
// that asks while it loads, and kept for the life of the service; a failed load is remembered and
// never retried. Used on the service's actor only.
//
// With `recordingScores`, the loaded detector also scores recordings while they are recorded,
// and the check over a recording scored so takes those steps instead of reading its file.
class SpeechGate {
 public:
  explicit SpeechGate(SpeechDetectorFactory factory,
                      std::shared_ptr<RecordingSpeechScores> recordingScores = nullptr);
  ~SpeechGate();
  SpeechGate(const SpeechGate&) = delete;
  SpeechGate& operator=(const SpeechGate&) = delete;

  // The loaded detector; null until a load succeeded. Live sessions gate and watch gaps with it.
  const std::shared_ptr<SpeechDetector>& vadManager() const { return vadManager_; }
  bool isLoading() const { return vadLoadTask_.has_value(); }
  bool vadUnavailable() const { return vadUnavailable_; }

  // The detector, loaded (and warmed up) first when needed. Throws the load's error to every
  // caller that waited for the failed load, and TranscriptionError::modelLoadFailed("Speech
  // detector unavailable") to every later caller, without a new attempt.
  QCoro::Task<std::shared_ptr<SpeechDetector>> loadSpeechDetector();

  // The detector's statistics over a recording; `strictWindow` (seconds from the start of the
  // recording) asks for the higher probability where the start sound may be heard. None when the
  // detector is unavailable or the recording cannot be read or scored. Never throws.
  QCoro::Task<std::optional<SpeechDetection>> detectSpeech(
      std::filesystem::path url, std::optional<SecondsRange> strictWindow);
  // The same statistics from the steps of a recording scored while it was recorded, waiting only
  // for its last ones; none when it was not scored so, which detectSpeech then reads from its
  // file. Touches only the thread-safe recording scores: callable from any thread.
  QCoro::Task<std::optional<SpeechDetection>> detectionScoredWhileRecording(
      std::filesystem::path url, std::optional<SecondsRange> strictWindow) const;

 private:
  struct LoadTask {
    std::uint64_t id = 0;
    platform::async::DetachedTask<std::shared_ptr<SpeechDetector>> task;
  };

  SpeechDetectorFactory factory_;
  std::shared_ptr<RecordingSpeechScores> recordingScores_;
  // The loads run here, off the service's thread.
  std::unique_ptr<platform::async::SerialExecutor> loader_;
  std::shared_ptr<SpeechDetector> vadManager_;
  std::optional<LoadTask> vadLoadTask_;
  std::uint64_t loadCount_ = 0;
  bool vadUnavailable_ = false;
};

// The probability at which detector step `step` (counting from 0, covering step x 0.256 s to
// step x 0.256 s + 0.256 s) counts as speech: the strict one when the step overlaps the window
// (touching a bound is not overlapping).
float speechStepThreshold(std::int64_t step, const std::optional<SecondsRange>& strictWindow);

}  // namespace sayl
