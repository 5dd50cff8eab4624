#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "app/common/dictation_error.h"
#include "app/common/transcription_result.h"
#include "app/dictation/comparison_result.h"
#include "app/dictation/dictation_failure.h"
#include "app/dictation/dictation_indicator_status.h"
#include "app/dictation/dictation_timeouts.h"
#include "app/dictation/live_finish_outcome.h"
#include "app/dictation/note_result.h"
#include "app/dictation/observed_work_ledger.h"
#include "app/dictation/work_ledger.h"
#include "app/recording/dictation_sound.h"
#include "app/text/dictation_event.h"
#include "app/transcription/live_session.h"
#include "app/transcription/transcription_model.h"
#include "platform/async/detached_task.h"
#include "platform/async/lifetime.h"
#include "platform/clock/clock.h"
#include "platform/log/log_level.h"

namespace platform::desktop {
class AlertSound;
class MicrophonePermission;
class Subscription;
class Workspace;
}  // namespace platform::desktop
namespace platform::log {
class Logger;
}

namespace sayl {

class DictationModelSource;
class FeedbackSounds;
class HistoryContainer;
class HistoryManager;
class HotkeyMonitor;
class InvisibleWindow;
class RecordingController;
class SettingsManager;
class TextCleanupManager;
class TranscriptOutput;
struct AudioCallWatchdog;
// -- Live session and type-as-you-speak
class LiveTypingOutput;
// -- end of the live block

// Runs the dictation pipeline: turns hot-key events into recordings, drives live transcription
// and live typing, processes each finished recording into pasted text and a history entry, and
// rescues recordings whose processing was abandoned. One per process, made at start-up and kept;
// it comes to life only when startCoordinator runs.
//
// Every state field below is observable through its own change signal, which fires only when a
// write changes the value (texts, instants, durations, ranges, gaps and claims by value; tasks and
// the window by identity). The work ledger, the processing claim and the rescue claims are
// observed through ledger(). Main thread only: every field is read and written there, and every
// task it keeps runs there (awaiting the actors in between).
//
// Every wait its tasks make across a thread or a timer goes through its lifetime, which ends
// when the application ends (endWaits()) and at the latest as the coordinator goes: each such
// wait then throws platform::CancellationError at once, while the coordinator and its
// collaborators still exist, and an answer that comes later reaches nobody.
class DictationCoordinator final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool hotkeySessionActive READ hotkeySessionActive NOTIFY hotkeySessionActiveChanged)

 public:
  using Timeouts = DictationTimeouts;
  using Task = platform::async::DetachedTask<void>;
  using Instant = platform::clock::Instant;
  using ProcessID = std::int32_t;

  // A rescue transcription's outcome: the model that ran it and its result.
  using RescueTranscription = std::pair<TranscriptionModel, TranscriptionResult>;

  // The limits the application runs with: processing 90 s, an audio call 10 s, a model load
  // 600 s.
  static Timeouts applicationTimeouts();

  static constexpr platform::clock::Duration failureIndicatorDuration{1'400'000'000};
  // A failure that names its reason or the next step stays long enough to be read.
  static constexpr platform::clock::Duration failureReasonDuration{3'000'000'000};
  static constexpr platform::clock::Duration initialLiveTailFlushDelay{1'350'000'000};

  // The services the coordinator works with, in the order start-up hands them over; all outlive
  // it.
  struct Collaborators {
    RecordingController& recordingController;
    DictationModelSource& modelManager;
    TextCleanupManager& textCleanupManager;
    HistoryManager& historyManager;
    SettingsManager& settings;
    HotkeyMonitor& hotkeyMonitor;
    TranscriptOutput& pasteService;
    FeedbackSounds& soundPlayer;
    HistoryContainer& modelContainer;
    Timeouts timeouts;
  };

  // The desktop and the clocks; all outlive the coordinator.
  struct Platform {
    platform::desktop::Workspace& workspace;
    platform::desktop::AlertSound& alertSound;
    platform::desktop::MicrophonePermission& microphonePermission;
    // Counts sleep: press and release times, polling waits, the failure indicator's delay.
    platform::clock::Clock& continuousClock;
    // Stops while the computer sleeps: the time limits.
    platform::clock::Clock& suspendingClock;
    // Makes the indicator window, showing this coordinator with these settings, in front of
    // every application.
    std::function<std::unique_ptr<InvisibleWindow>(DictationCoordinator&, SettingsManager&)>
        makeOverlayWindow;
    // The private temporary folder (recordings, the last-rejected slot, comparison copies) and
    // the application's data folder (Diagnostics with its Unfinished and Recent folders).
    std::filesystem::path temporaryFolder;
    std::filesystem::path applicationSupport;
    // Whether recent dictations are kept for diagnosis, read at each use.
    std::function<bool()> recentDictationsEnabled;
    // Under a test harness no feedback or alert sound plays and the start sound is not warmed.
    bool isRunningTests = false;
  };

  // Stores the collaborators and sets every field to its initial value. Starts no task,
  // installs no observer and touches no collaborator.
  DictationCoordinator(Collaborators collaborators, Platform platform, QObject* parent = nullptr);
  ~DictationCoordinator() override;

  // -- Collaborators
  RecordingController& recordingController() const { return recordingController_; }
  DictationModelSource& modelManager() const { return modelManager_; }
  TextCleanupManager& textCleanupManager() const { return textCleanupManager_; }
  HistoryManager& historyManager() const { return historyManager_; }
  SettingsManager& settings() const { return settings_; }
  HotkeyMonitor& hotkeyMonitor() const { return hotkeyMonitor_; }
  TranscriptOutput& pasteService() const { return pasteService_; }
  FeedbackSounds& soundPlayer() const { return soundPlayer_; }
  HistoryContainer& modelContainer() const { return modelContainer_; }
  const Timeouts& timeouts() const { return timeouts_; }
  const Platform& platform() const { return platform_; }

  // The coordinator's "Dictation" log channel.
  static const platform::log::Logger& log();

  // For its tasks: every wait across a thread or a timer goes through it (await(), its token
  // handed to a wait that takes one).
  const platform::async::Lifetime& lifetime() const { return lifetime_; }

  // -- Hot-key dispatch
  // Wires the coordinator to the hot-key monitor, the indicator window, the recording
  // controller's callbacks and the model selection, and preloads the feedback sounds. Run once
  // at start-up; a second run wires again but makes no second window.
  void startCoordinator();
  // Takes one event in and returns at once; events are handled strictly one after another, in
  // the order they arrived.
  void handleDictationEvent(DictationEvent event);
  // Plays a feedback sound with the user's sound settings, without waiting for it.
  void playSound(DictationSound sound);

  // -- Start, stop, cancel
  QCoro::Task<void> handleHotkeyStart(bool isRestart);
  QCoro::Task<void> startRecordingSession(bool isRestart);
  QCoro::Task<void> stopRecordingSession(std::optional<Instant> pressedAt, Instant releasedAt);
  QCoro::Task<void> cancelRecordingSession(bool withSound);
  // Repairs a hot-key session marked active with nothing recording behind it.
  void clearStaleHotkeySession();
  // Whether a stop at `releasedAt` of a press at `pressedAt` is processed or thrown away.
  bool pressCounts(std::optional<Instant> pressedAt, Instant releasedAt) const;

  // -- The application's end
  // The application is quitting: no dictation starts from now on, a recording that runs with no
  // stop on its way is kept among the unfinished recordings, and a transcript is kept in History
  // instead of being pasted. The work in hand goes on to its end.
  void beginQuit();
  bool isQuitting() const { return quitting_; }
  // The quit could not wait any longer: the processing is cancelled, and its recording kept
  // among the unfinished recordings once the cancellation reaches it.
  void cancelWorkForQuit();
  // Whether an event is being handled, a recording runs or starts, or a dictation is processed.
  bool hasWorkInHand() const;
  // The application is ending: the tasks the coordinator keeps are cancelled, every wait of its
  // tasks ends now, while everything it reaches still exists, and every later one ends at once.
  void endWaits();

  // -- Model prewarm
  QCoro::Task<void> prewarmSelectedModel();

  // -- Teardown
  void resetLiveTyping();
  void discardLiveSession();
  void abortProcessing(bool showFailure);
  // The indicator says why nothing was pasted for a moment, with the cancel sound when asked.
  void showFailure(bool withSound, DictationFailure reason = DictationFailure::nothingPasted);

  // -- Indicator and transcripts
  DictationIndicatorStatus indicatorStatus() const { return indicatorStatus_; }
  // What the indicator says while it shows a failure.
  DictationFailure indicatorFailure() const { return indicatorFailure_; }
  // Also on an unchanged value: the window follows the pointer exactly while it shows something.
  void setIndicatorStatus(DictationIndicatorStatus status);
  const std::optional<std::string>& lastTranscript() const { return lastTranscript_; }
  void setLastTranscript(std::optional<std::string> text);
  const std::string& liveTranscript() const { return liveTranscript_; }
  void setLiveTranscript(std::string text);
  InvisibleWindow* overlayWindow() const { return overlayWindow_.get(); }
  const std::optional<Task>& failureHideTask() const { return failureHideTask_; }
  void setFailureHideTask(std::optional<Task> task);

  // -- Hot-key session
  const std::optional<Task>& eventChain() const { return eventChain_; }
  void setEventChain(std::optional<Task> task);
  const std::optional<Instant>& hotkeyPressedAt() const { return hotkeyPressedAt_; }
  void setHotkeyPressedAt(std::optional<Instant> at);
  bool hotkeySessionActive() const { return hotkeySessionActive_; }
  void setHotkeySessionActive(bool active);
  bool hotkeyStartInFlight() const { return hotkeyStartInFlight_; }
  void setHotkeyStartInFlight(bool inFlight);
  const std::optional<Instant>& recordingStartTime() const { return recordingStartTime_; }
  void setRecordingStartTime(std::optional<Instant> at);
  const std::optional<ProcessID>& dictationTargetPID() const { return dictationTargetPID_; }
  void setDictationTargetPID(std::optional<ProcessID> pid);
  const std::optional<SecondsRange>& speechGateWindow() const { return speechGateWindow_; }
  void setSpeechGateWindow(std::optional<SecondsRange> window);
  bool captureLostPending() const { return captureLostPending_; }
  void setCaptureLostPending(bool pending);

  // -- Live session
  const std::optional<Task>& liveStartTask() const { return liveStartTask_; }
  void setLiveStartTask(std::optional<Task> task);
  const std::optional<Task>& liveFeedTask() const { return liveFeedTask_; }
  void setLiveFeedTask(std::optional<Task> task);
  const std::optional<Task>& liveUpdateTask() const { return liveUpdateTask_; }
  void setLiveUpdateTask(std::optional<Task> task);
  const std::optional<Task>& liveTailFlushTask() const { return liveTailFlushTask_; }
  void setLiveTailFlushTask(std::optional<Task> task);
  // Only grows.
  std::int64_t liveSessionGeneration() const { return liveSessionGeneration_; }
  void setLiveSessionGeneration(std::int64_t generation);
  const std::optional<int>& liveSessionToken() const { return liveSessionToken_; }
  void setLiveSessionToken(std::optional<int> token);
  platform::clock::Duration liveTailFlushDelay() const { return liveTailFlushDelay_; }
  void setLiveTailFlushDelay(platform::clock::Duration delay);
  const std::vector<LiveGap>& finishedLiveGaps() const { return finishedLiveGaps_; }
  void setFinishedLiveGaps(std::vector<LiveGap> gaps);
  const std::optional<std::string>& finishedEngineText() const { return finishedEngineText_; }
  void setFinishedEngineText(std::optional<std::string> text);

  // -- Type as you speak
  bool liveTypingActive() const { return liveTypingActive_; }
  void setLiveTypingActive(bool active);
  const std::optional<ProcessID>& liveTypingTargetPID() const { return liveTypingTargetPID_; }
  void setLiveTypingTargetPID(std::optional<ProcessID> pid);
  const std::string& processedRawPrefix() const { return processedRawPrefix_; }
  void setProcessedRawPrefix(std::string prefix);
  const std::string& typedOutput() const { return typedOutput_; }
  void setTypedOutput(std::string output);
  // Not observable: the end of the piece typing stopped in, cleaned as it was to be typed; the
  // finish delivers it before the rest.
  const std::string& liveTypingUntypedText() const { return liveTypingUntypedText_; }
  const std::optional<Instant>& lastLiveTypeAt() const { return lastLiveTypeAt_; }
  void setLastLiveTypeAt(std::optional<Instant> at);
  // Not observable: the global click monitor while typing; dropping it removes the monitor.
  platform::desktop::Subscription* liveTypingClickMonitor() const {
    return liveTypingClickMonitor_.get();
  }
  void setLiveTypingClickMonitor(std::unique_ptr<platform::desktop::Subscription> monitor);
  bool liveTypingInterrupted() const { return liveTypingInterrupted_; }
  void setLiveTypingInterrupted(bool interrupted);
  bool liveTypingAtSentenceBreak() const { return liveTypingAtSentenceBreak_; }
  void setLiveTypingAtSentenceBreak(bool atBreak);
  bool liveTypingPendingOrphanStrip() const { return liveTypingPendingOrphanStrip_; }
  void setLiveTypingPendingOrphanStrip(bool pending);
  bool liveTypingPrefixMismatchLogged() const { return liveTypingPrefixMismatchLogged_; }
  void setLiveTypingPrefixMismatchLogged(bool logged);
  bool liveTypingCleansSegments() const { return liveTypingCleansSegments_; }
  void setLiveTypingCleansSegments(bool cleans);

  // -- Processing
  // The in-flight work with the processing claim and the rescue claims, observed through the
  // ledger's own signals.
  ObservedWorkLedger& ledger() { return work_; }
  const ObservedWorkLedger& ledger() const { return work_; }
  const WorkLedger& work() const { return work_.work(); }
  std::optional<WorkLedger::ClaimID> processingClaim() const { return work_.processingClaim(); }
  void setProcessingClaim(std::optional<WorkLedger::ClaimID> claim) {
    work_.setProcessingClaim(claim);
  }
  const std::optional<Task>& processingTask() const { return processingTask_; }
  void setProcessingTask(std::optional<Task> task);
  const std::optional<Task>& processingWatchdog() const { return processingWatchdog_; }
  void setProcessingWatchdog(std::optional<Task> task);

  // -- Rescue
  const std::set<WorkLedger::ClaimID>& rescueClaims() const { return work_.rescueClaims(); }
  void setRescueClaims(const std::set<WorkLedger::ClaimID>& claims) {
    work_.setRescueClaims(claims);
  }
  const std::optional<Task>& rescueTask() const { return rescueTask_; }
  void setRescueTask(std::optional<Task> task);
  const std::optional<platform::async::DetachedTask<RescueTranscription>>& rescueAttempt() const {
    return rescueAttempt_;
  }
  void setRescueAttempt(std::optional<platform::async::DetachedTask<RescueTranscription>> task);
  // Whether "Transcribe to History" is still transcribing `recording`, past its limit too: the
  // automatic rescue of that recording waits until it has ended.
  bool transcribingByHand(const std::filesystem::path& recording) const;

  // -- Processing pipeline, kept recordings, rescue, notes
  // Processes one stopped dictation under its claim: speech gate, transcription, cleanup, paste,
  // history. `cancelled` is the processing task's own token: the user's cancel and the watchdog
  // stop it there. Always ends with finishProcessing for the claim.
  QCoro::Task<void> processRecording(WorkLedger::ClaimID claim, std::filesystem::path recording,
                                     double duration, std::optional<SecondsRange> speechGateWindow,
                                     std::optional<ProcessID> targetPID,
                                     std::stop_token cancelled = {});
  // Releases the claim and clears the processing fields when it is the current one; hides the
  // indicator when asked.
  void finishProcessing(WorkLedger::ClaimID claim, bool hideIndicator);
  // Replaces the watchdog of the claim's processing. It abandons the processing after the larger
  // of `limit` (the processing limit when none) and four times the recording's duration, on the
  // suspending clock, and hands the recording to the rescue.
  void armProcessingWatchdog(WorkLedger::ClaimID claim,
                             std::optional<platform::clock::Duration> limit, double duration);

  // Kept recordings and diagnosis notes. None of these throws; file errors are absorbed.
  // A copy of the recording with its first details, when recent dictations are kept.
  void saveRecentDictation(const std::filesystem::path& recording,
                           std::optional<ProcessID> targetPID, double duration);
  // Updates the details of the recent copy of the recording, if there is one.
  void recordDictationOutcome(const std::filesystem::path& recording, const std::string& outcome,
                              const std::optional<std::string>& sentText,
                              const std::optional<TranscriptionModel>& model);
  // After delivery: deletes the recording, or keeps it in Unfinished Recordings with a note when
  // live text stopped mid-speech or the microphone restarted.
  void keepRecordingForDiagnosis(const std::filesystem::path& recording, const std::string& text,
                                 const TranscriptionModel& model);
  // As above, deciding now, but leaving a recording that is not kept where it is: true when it is
  // kept, else the caller deletes it once the transcript is safe.
  bool keepRecordingIfDiagnosed(const std::filesystem::path& recording, const std::string& text,
                                const TranscriptionModel& model);
  // A dictation that was not delivered: Unfinished Recordings when `keepUnfinished`, else (or
  // when that fails) the last-rejected slot.
  void keepRecording(const std::filesystem::path& recording, const std::string& reason,
                     bool keepUnfinished);
  // An abandoned dictation: kept in Unfinished Recordings and transcribed into the history once
  // the coordinator is idle.
  void keepForRescue(const std::filesystem::path& recording, const std::string& reason,
                     double duration);
  std::filesystem::path recentFolder() const;
  std::filesystem::path unfinishedFolder() const;
  // The model's name as the user sees it.
  std::string displayedModelName(const TranscriptionModel& model) const;

  // Rescue. One transcription of a kept recording into the history; answers the cleaned text, or
  // the empty text when it was silence and nothing was saved. `trackAttempt` makes it the
  // rescueAttempt that a new recording cancels. Without it, it is a transcription asked for by
  // hand, which cancels the automatic attempt on the same recording, so that one of them saves.
  QCoro::Task<std::string> transcribeKeptRecording(std::filesystem::path recording,
                                                   std::optional<double> duration,
                                                   bool durationFromFile, bool trackAttempt);
  // "Transcribe to History" of the diagnostics page, under a recovery claim.
  QCoro::Task<std::string> transcribeUnfinishedRecording(std::filesystem::path recording);

  // Busy reasons and main-window notes.
  std::optional<BusyReason> busyReason() const;
  QCoro::Task<void> startNoteRecording();
  // None when nothing records or the recording is a hot-key dictation (which is then stopped and
  // processed as one).
  QCoro::Task<std::optional<NoteResult>> stopNoteRecording();
  QCoro::Task<bool> needsModelLoad();
  void saveLateNote(const NoteResult& note);
  void releaseWork(WorkLedger::ClaimID claim);

  // Comparison clips: the recording transcribed with `model` under a comparison claim.
  QCoro::Task<ComparisonResult> transcribeForComparison(std::filesystem::path recording,
                                                        TranscriptionModel model);
  // -- end of the processing block

  // -- Live session and type-as-you-speak
  // The desktop side of typing live (keys, click watch, modifiers, clipboard); the output
  // outlives the coordinator. Without one, live text is only shown, never typed.
  void setLiveTypingOutput(LiveTypingOutput* output) { liveTypingOutput_ = output; }
  LiveTypingOutput* liveTypingOutput() const { return liveTypingOutput_; }

  // Opens the live session of the dictation that has just started recording with its live
  // stream; returns at once, the session opens in liveStartTask.
  void startLiveSession();

  // Applies one live transcript to the typing; `isFinal` types the whole unconsumed rest even
  // when it does not end at a boundary.
  void applyLiveUpdate(const std::string& text, bool isFinal);
  // Types the pending tail of `text` once no newer transcript came for liveTailFlushDelay.
  void scheduleLiveTailFlush(const std::string& text);
  // A piece of text handed to the keyboard, and how many of its bytes it typed.
  struct LivePiece {
    std::string text;
    std::size_t typed = 0;
    bool complete() const { return typed == text.size(); }
  };
  // How many bytes of `text`, from its start, were typed.
  std::size_t typeLiveText(const std::string& text);
  // Cleans and types one raw segment; what was typed of it counts as typed.
  LivePiece typeCleanedLiveSegment(const std::string& segment);
  // `piece` could not be typed whole: typing stops for the dictation, and the rest is pasted at
  // the finish. `consumedBefore` is the raw text consumed before the piece.
  void stopLiveTypingAfterFailure(const LivePiece& piece, const std::string& consumedBefore,
                                  const std::string& text);
  void removeLiveTypingClickMonitor();
  void handleClickDuringLiveTyping();
  // The application's identifier for log lines; "pid N" when it is unknown.
  std::string appIdentifier(ProcessID pid) const;

  // Ends the live session of a stopped dictation and tells how its text is to be delivered;
  // none when there is no live result. Throws only platform::CancellationError, when the
  // coordinator ends meanwhile; the typing state is reset afterwards.
  QCoro::Task<std::optional<LiveFinishOutcome>> finishLiveSession();
  // The live step of processing: finishes the live session and delivers its outcome (the final
  // text, the typed dictation with its remainder, the batch fallback, or the history alone when
  // the text cannot be aligned). False when there was no live result and the recording is to be
  // transcribed from its file. Throws a cancellation error when `cancelled` stops it or the
  // coordinator ends.
  QCoro::Task<bool> deliverLiveResult(std::filesystem::path recording, TranscriptionModel model,
                                      double duration, std::optional<ProcessID> targetPID,
                                      std::stop_token cancelled);
  // A typed dictation: records its outcome, delivers the remainder to the application the typing
  // went into (never to another one; the clipboard holds it when that application is gone) and
  // saves the dictation to the history. Never throws.
  QCoro::Task<void> finishTypedPartial(std::filesystem::path recording, std::string fullText,
                                       std::string remainder, TranscriptionModel model,
                                       double duration, std::optional<std::string> language,
                                       std::optional<ProcessID> targetPID);
  // The live session failed after typing: the recording is transcribed again and the part the
  // user has not received is delivered after the typed text. Throws only a cancellation error,
  // after saving the typed text to the history.
  QCoro::Task<void> runBatchFallback(std::filesystem::path recording,
                                     LiveFinishOutcome::FailedAfterTyping typing, double duration,
                                     TranscriptionModel model, std::optional<ProcessID> targetPID,
                                     std::stop_token cancelled);
  // Saves a dictation without language, unless it looks like silence or saving is off; a
  // failure is logged, never passed on.
  void saveDictationToHistory(const std::string& text, const TranscriptionModel& model,
                              double duration);
  // -- end of the live block

 signals:
  void indicatorStatusChanged();
  void lastTranscriptChanged();
  void liveTranscriptChanged();
  void overlayWindowChanged();
  void failureHideTaskChanged();
  void eventChainChanged();
  void hotkeyPressedAtChanged();
  void hotkeySessionActiveChanged();
  void hotkeyStartInFlightChanged();
  void recordingStartTimeChanged();
  void dictationTargetPIDChanged();
  void speechGateWindowChanged();
  void captureLostPendingChanged();
  void liveStartTaskChanged();
  void liveFeedTaskChanged();
  void liveUpdateTaskChanged();
  void liveTailFlushTaskChanged();
  void liveSessionGenerationChanged();
  void liveSessionTokenChanged();
  void liveTailFlushDelayChanged();
  void finishedLiveGapsChanged();
  void finishedEngineTextChanged();
  void liveTypingActiveChanged();
  void liveTypingTargetPIDChanged();
  void processedRawPrefixChanged();
  void typedOutputChanged();
  void lastLiveTypeAtChanged();
  void liveTypingInterruptedChanged();
  void liveTypingAtSentenceBreakChanged();
  void liveTypingPendingOrphanStripChanged();
  void liveTypingPrefixMismatchLoggedChanged();
  void liveTypingCleansSegmentsChanged();
  void processingTaskChanged();
  void processingWatchdogChanged();
  void rescueTaskChanged();
  void rescueAttemptChanged();

 private:
  // Stores `value` and emits `changed` when it differs from the stored one.
  template <typename T>
  void assign(T& field, T value, void (DictationCoordinator::*changed)());
  // Task handles compare by identity: any new task is a change; none over none is not.
  template <typename T>
  void assignTask(std::optional<T>& field, std::optional<T> value,
                  void (DictationCoordinator::*changed)());

  void handleCaptureLost();
  void handleRecordingDropped();
  // The event's operation, run inside the chain.
  QCoro::Task<void> runEvent(DictationEvent event, std::optional<Instant> pressedAt,
                             Instant eventTime);
  // Logs a refused start and beeps (not under a test harness); with a `reason` the user can act
  // on, the indicator shows it instead, with the cancel sound.
  void refuseStart(platform::log::Level level, const std::string& message,
                   std::optional<DictationFailure> reason = std::nullopt);
  // The start sound's audible stretch in the recording, from the pre-roll on.
  QCoro::Task<SecondsRange> startSoundWindow();
  AudioCallWatchdog audioCallWatchdog() const;
  bool isLiveCapable(const TranscriptionModel& model) const;

  RecordingController& recordingController_;
  DictationModelSource& modelManager_;
  TextCleanupManager& textCleanupManager_;
  HistoryManager& historyManager_;
  SettingsManager& settings_;
  HotkeyMonitor& hotkeyMonitor_;
  TranscriptOutput& pasteService_;
  FeedbackSounds& soundPlayer_;
  HistoryContainer& modelContainer_;
  const Timeouts timeouts_;
  Platform platform_;

  // Indicator and transcripts.
  DictationIndicatorStatus indicatorStatus_ = DictationIndicatorStatus::hidden;
  DictationFailure indicatorFailure_ = DictationFailure::nothingPasted;
  std::optional<std::string> lastTranscript_;
  std::string liveTranscript_;
  std::unique_ptr<InvisibleWindow> overlayWindow_;
  std::optional<Task> failureHideTask_;

  // Hot-key session.
  std::optional<Task> eventChain_;
  std::optional<Instant> hotkeyPressedAt_;
  bool hotkeySessionActive_ = false;
  bool hotkeyStartInFlight_ = false;
  std::optional<Instant> recordingStartTime_;
  std::optional<ProcessID> dictationTargetPID_;
  std::optional<SecondsRange> speechGateWindow_;
  bool captureLostPending_ = false;

  // Live session.
  std::optional<Task> liveStartTask_;
  std::optional<Task> liveFeedTask_;
  std::optional<Task> liveUpdateTask_;
  std::optional<Task> liveTailFlushTask_;
  std::int64_t liveSessionGeneration_ = 0;
  std::optional<int> liveSessionToken_;
  platform::clock::Duration liveTailFlushDelay_ = initialLiveTailFlushDelay;
  std::vector<LiveGap> finishedLiveGaps_;
  std::optional<std::string> finishedEngineText_;

  // Type as you speak.
  bool liveTypingActive_ = false;
  std::optional<ProcessID> liveTypingTargetPID_;
  std::string processedRawPrefix_;
  std::string typedOutput_;
  std::string liveTypingUntypedText_;
  std::optional<Instant> lastLiveTypeAt_;
  std::unique_ptr<platform::desktop::Subscription> liveTypingClickMonitor_;
  bool liveTypingInterrupted_ = false;
  bool liveTypingAtSentenceBreak_ = true;
  bool liveTypingPendingOrphanStrip_ = false;
  bool liveTypingPrefixMismatchLogged_ = false;
  bool liveTypingCleansSegments_ = true;

  bool quitting_ = false;
  std::optional<Task> quitKeepTask_;

  // Processing (the ledger also holds the processing claim and the rescue claims).
  ObservedWorkLedger work_;
  std::optional<Task> processingTask_;
  std::optional<Task> processingWatchdog_;

  // Rescue.
  std::optional<Task> rescueTask_;
  std::optional<platform::async::DetachedTask<RescueTranscription>> rescueAttempt_;
  // Not observable: the kept recording that rescueAttempt transcribes, and the ones transcribed by
  // hand now, once per transcription (lexically normal).
  std::optional<std::filesystem::path> rescueAttemptRecording_;
  std::multiset<std::filesystem::path> recordingsTranscribedByHand_;

 private:
  // -- Processing pipeline, kept recordings, rescue, notes: private helpers and fields
  // The speech gate: true when the recording holds speech and processing goes on.
  QCoro::Task<bool> runSpeechGate(const std::filesystem::path& recording,
                                  std::optional<SecondsRange> window, double duration, float peak,
                                  double voicedSeconds);
  // Cleans, pastes and saves one transcript.
  QCoro::Task<void> deliverTranscript(std::filesystem::path recording, std::string text,
                                      std::optional<std::string> language, TranscriptionModel model,
                                      double duration, std::optional<ProcessID> targetPID);
  // The end of a processing task that threw.
  void handleProcessingFailure(std::exception_ptr error, WorkLedger::ClaimID claim,
                               const std::filesystem::path& recording, double duration);
  // Saves a dictation to the history; a failure is logged, never passed on.
  void saveDictation(const std::string& text, const TranscriptionModel& model,
                     const std::optional<std::string>& language, double duration);
  QCoro::Task<NoteResult> transcribeNote(std::filesystem::path recording,
                                         std::shared_ptr<NoteHandoff> handoff, double duration);
  // -- end of the processing private block
  // -- end of the processing private block

  // -- Live session and type-as-you-speak: private helpers and fields
  // Where the remainder of a typed dictation went.
  enum class RemainderDelivery { pasted, pasteFailed, leftOnClipboard };
  QCoro::Task<RemainderDelivery> deliverTypedRemainder(std::string remainder,
                                                       std::optional<ProcessID> targetPID);
  // Brings the application typing went into back to the front; false when it is gone or does
  // not come.
  QCoro::Task<bool> bringTypingTargetToFront(ProcessID pid);
  LiveTypingOutput* liveTypingOutput_ = nullptr;
  // -- end of the live private block

  // Last, so that it ends first as the coordinator goes, while every other member is there.
  platform::async::Lifetime lifetime_;
};

}  // namespace sayl
