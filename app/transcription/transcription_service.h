#pragma once

#include <QCoro/QCoroTask>

#include <filesystem>
#include <optional>
#include <stop_token>
#include <vector>

#include "app/audio/live_pcm_chunk.h"
#include "app/common/transcription_result.h"
#include "app/transcription/live_session.h"
#include "app/transcription/transcription_model.h"

namespace sayl {

// The application's only gateway to the speech packages: one model loaded at a time, the speech
// gate, recordings transcribed with the loaded model, and the live sessions of "Type as You
// Speak". An actor: its operations run one at a time (interleaving only where one waits) and
// resume their caller on the caller's own thread. Callers hold it through this interface so
// their tests can stand in a double.
class TranscriptionService {
 public:
  virtual ~TranscriptionService() = default;

  // Whether `model` (same internal name and provider) is loaded and ready.
  virtual bool hasLoadedModel(const TranscriptionModel& model) const = 0;

  // Makes `model` the loaded model; `whisperFolder` is the folder of a downloaded Whisper
  // model, none for the speech engine's models. Joins a running load of the same model. Throws
  // the load's error.
  virtual QCoro::Task<void> loadModel(TranscriptionModel model,
                                      std::optional<std::filesystem::path> whisperFolder) = 0;

  // Releases every engine of the loaded model. Never throws.
  virtual QCoro::Task<void> unloadModel() = 0;

  // Transcribes a recording file with the loaded model. Throws when none is loaded or the
  // engine fails. A caller that asks `cancelled` to stop gets platform::CancellationError: the
  // engine stops at its next chunk or window, and the next request does not wait for the rest.
  virtual QCoro::Task<TranscriptionResult> transcribeFile(std::filesystem::path recording,
                                                          std::stop_token cancelled) = 0;

  // Loads the voice-activity detector once; a failure is remembered and never retried. Never
  // throws.
  virtual QCoro::Task<void> loadSpeechDetector() = 0;

  // The speech gate over a whole recording; none when the detector is unavailable or fails.
  virtual QCoro::Task<std::optional<SpeechDetection>> detectSpeech(
      std::filesystem::path recording, std::optional<SecondsRange> strictWindow) = 0;

  // Live sessions. Opening throws when the loaded model is not a live engine, when a newer open
  // superseded this one while it waited, or with the live engine's load error; once it has
  // waited for a running batch, a caller that asked `cancelled` to stop gets
  // platform::CancellationError and nothing is opened.
  virtual QCoro::Task<LiveSessionHandle> openLiveSession(std::optional<SecondsRange> strictWindow,
                                                         std::stop_token cancelled) = 0;
  // Never throws: a failed feed marks the session failed.
  virtual QCoro::Task<void> feedLiveAudio(LivePCMChunk chunk) = 0;
  // The session's final text; throws without an open session or when it failed mid-stream.
  virtual QCoro::Task<TranscriptionResult> closeLiveSession(bool flushPending) = 0;
  // Idempotent; never throws.
  virtual QCoro::Task<void> cancelLiveSession() = 0;

  // Live-session state, read on the service's actor.
  virtual QCoro::Task<bool> liveSessionActive() = 0;
  virtual QCoro::Task<bool> liveVadEnabled() = 0;
  virtual QCoro::Task<bool> liveSpeechDetected() = 0;
  virtual QCoro::Task<int> liveSessionID() = 0;
  virtual QCoro::Task<std::vector<LiveGap>> lastLiveGaps() = 0;
};

}  // namespace sayl
