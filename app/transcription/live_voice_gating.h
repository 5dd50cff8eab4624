#pragma once

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/audio/live_pause_restart.h"
#include "app/audio/live_pcm_chunk.h"
#include "app/transcription/live_session.h"
#include "engine/foundation/vad_stream.h"

namespace sayl {

class LiveRecognizer;
class SpeechDetector;

// "%.1f–%.1f s (%.1f s of speech produced no text)" with the gap's start, end and speech seconds.
std::string formatLiveGap(const LiveGap& gap);

// Speech and silence in a live session, on the fed-audio clock of the session:
// - gating: until the detector hears speech, chunks are held back instead of reaching the
//   recognizer; then the held chunks are fed in order and gating ends for the session;
// - pause restarts: a recognizer that restarts in pauses is reset after a long stretch without
//   text and given the last 1.5 s again, the session keeping its text;
// - gap watch: stretches of speech that give no text are measured, logged and collected.
// The gate and the gap watch keep their own detector states, so audio may be scored twice.
//
// Owned by the transcription service and used on its actor only. Every detector step and every
// recognizer call is an await at which other service operations may run; only the flush of held
// chunks checks the session again afterwards.
class LiveVoiceGating {
 public:
  // What the gating asks of the service about its live session.
  struct Session {
    // A session is open (`liveSessionActive`).
    std::function<bool()> isActive;
    // The newest session's number (`liveSessionID`).
    std::function<int()> id;
  };

  explicit LiveVoiceGating(Session session);

  // Gate.

  // Back to the initial gate, gating on when `enabled`; held chunks are dropped and the strict
  // window is cleared. Called when a session opens (with the detector's presence) and is
  // cancelled (with false).
  void resetLiveGating(bool enabled);
  // The span of session seconds in which a step needs the strict probability; stored by opening.
  void setLiveStrictWindow(std::optional<SecondsRange> window) { liveStrictWindow_ = window; }

  // Holds the chunk back and runs the gate over it; when speech is heard every held chunk is fed,
  // this one last. A chunk without samples, or a detector failure, switches gating off and feeds
  // what is held. Throws when a feed fails, including a flush after speech was heard (the held
  // chunks it did not feed are lost, so the session must be marked failed).
  QCoro::Task<void> gateLiveChunk(LivePCMChunk chunk, std::shared_ptr<SpeechDetector> detector,
                                  std::shared_ptr<LiveRecognizer> engine);
  // Feeds the held chunks in order while the session that held them is still open; throws the
  // first feed error (the rest are dropped). `detector` (may be null) runs the gap watch.
  QCoro::Task<void> flushPendingLiveChunks(std::shared_ptr<SpeechDetector> detector,
                                           std::shared_ptr<LiveRecognizer> engine);

  // Feeding.

  // One chunk that passed the gate: feedLiveEngine, then the gap watch over its samples when a
  // detector is given and the chunk has samples. Throws the recognizer's error.
  QCoro::Task<void> feedLiveChunk(std::shared_ptr<SpeechDetector> detector,
                                  std::shared_ptr<LiveRecognizer> engine, LivePCMChunk chunk);
  // One buffer into the recognizer, the pause-restart step for a recognizer that restarts, and
  // the fed-audio clock; closes the running gap when text arrived. A failed append leaves the
  // clock and the pause tracker as they were. Throws the recognizer's error.
  QCoro::Task<void> feedLiveEngine(std::shared_ptr<LiveRecognizer> engine, LivePCMChunk chunk);

  // Tracking.

  // Resets the fed-audio clock, the gap watch and the pause tracker; the gap threshold becomes
  // the larger of 3 s and two engine chunks. Called when a session opens (with the engine's
  // chunk duration) and is cancelled (with 0).
  void beginLiveTracking(double chunkDurationSeconds);
  // The gap watch over samples that reached the recognizer: speech steps (0.5) add 0.256 s to the
  // running gap, which is logged once when it reaches the threshold. A failed detector step is
  // skipped. Never throws.
  QCoro::Task<void> watchLiveGap(std::shared_ptr<SpeechDetector> detector,
                                 std::vector<float> samples);
  // Records (and logs) the running gap when it reached the threshold, then starts counting anew.
  void closeLiveGap();
  // Forgets the speech counted since the last text: at close, when the final text supplied the
  // missing words.
  void clearSpeechSinceText() { liveSpeechSinceText_ = 0; }

  // State the service reads.
  bool liveVadEnabled() const { return liveVadEnabled_; }
  bool liveSpeechDetected() const { return liveSpeechDetected_; }
  const corvane::VadStreamState& liveVadState() const { return liveVadState_; }
  const std::vector<LivePCMChunk>& livePendingChunks() const { return livePendingChunks_; }
  std::size_t liveVadSampleCount() const { return liveVadSamples_.size(); }
  std::int64_t liveVadChunkIndex() const { return liveVadChunkIndex_; }
  int liveActiveChunks() const { return liveActiveChunks_; }
  const std::optional<SecondsRange>& liveStrictWindow() const { return liveStrictWindow_; }
  double liveFedSeconds() const { return liveFedSeconds_; }
  double liveLastTextAt() const { return liveLastTextAt_; }
  double liveSpeechSinceText() const { return liveSpeechSinceText_; }
  bool liveGapLogged() const { return liveGapLogged_; }
  double liveGapThreshold() const { return liveGapThreshold_; }
  const std::vector<LiveGap>& liveGaps() const { return liveGaps_; }
  const LivePauseRestart& livePauseRestart() const { return livePauseRestart_; }

 private:
  // Switches gating off and flushes what is held.
  QCoro::Task<void> stopGating(std::shared_ptr<SpeechDetector> detector,
                               std::shared_ptr<LiveRecognizer> engine);

  Session session_;

  bool liveVadEnabled_ = false;
  corvane::VadStreamState liveVadState_ = corvane::VadStreamState::initial();
  std::vector<float> liveVadSamples_;
  std::vector<LivePCMChunk> livePendingChunks_;
  bool liveSpeechDetected_ = false;
  std::int64_t liveVadChunkIndex_ = 0;
  int liveActiveChunks_ = 0;
  std::optional<SecondsRange> liveStrictWindow_;

  double liveFedSeconds_ = 0;
  double liveLastTextAt_ = 0;
  double liveSpeechSinceText_ = 0;
  bool liveGapLogged_ = false;
  double liveGapThreshold_ = 3.0;
  corvane::VadStreamState liveGapVadState_ = corvane::VadStreamState::initial();
  std::vector<float> liveGapVadSamples_;
  std::vector<LiveGap> liveGaps_;
  LivePauseRestart livePauseRestart_;
};

}  // namespace sayl
