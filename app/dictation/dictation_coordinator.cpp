#include "app/dictation/dictation_coordinator.h"

#include <chrono>

#include "app/common/audio_call_timeout.h"
#include "app/dictation/invisible_window.h"
#include "app/recording/recording_controller.h"
#include "app/transcription/catalogue_model.h"
#include "platform/desktop/sleep_wake.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace sayl {

DictationCoordinator::Timeouts DictationCoordinator::applicationTimeouts() {
  using std::chrono::seconds;
  return Timeouts{.processing = seconds(90), .audioCall = seconds(10), .modelLoad = seconds(600)};
}

DictationCoordinator::DictationCoordinator(Collaborators collaborators, Platform platform,
                                           QObject* parent)
    : QObject(parent),
      recordingController_(collaborators.recordingController),
      modelManager_(collaborators.modelManager),
      textCleanupManager_(collaborators.textCleanupManager),
      historyManager_(collaborators.historyManager),
      settings_(collaborators.settings),
      hotkeyMonitor_(collaborators.hotkeyMonitor),
      pasteService_(collaborators.pasteService),
      soundPlayer_(collaborators.soundPlayer),
      modelContainer_(collaborators.modelContainer),
      timeouts_(collaborators.timeouts),
      platform_(std::move(platform)) {}

DictationCoordinator::~DictationCoordinator() { endWaits(); }

void DictationCoordinator::endWaits() {
  // Asked first, so that a transcription under way stops at its engine's next chunk rather than
  // running on unheard once its wait has ended.
  for (std::optional<Task>* task :
       {&processingTask_, &processingWatchdog_, &failureHideTask_, &liveStartTask_, &liveFeedTask_,
        &liveUpdateTask_, &liveTailFlushTask_}) {
    if (*task) (*task)->cancel();
  }
  if (rescueAttempt_) rescueAttempt_->cancel();
  lifetime_.end();
}

const platform::log::Logger& DictationCoordinator::log() {
  static const platform::log::Logger logger(std::string(platform::log::kAppSubsystem), "Dictation");
  return logger;
}

template <typename T>
void DictationCoordinator::assign(T& field, T value, void (DictationCoordinator::*changed)()) {
  if (field == value) return;
  field = std::move(value);
  (this->*changed)();
}

template <typename T>
void DictationCoordinator::assignTask(std::optional<T>& field, std::optional<T> value,
                                      void (DictationCoordinator::*changed)()) {
  if (!field && !value) return;
  field = std::move(value);
  (this->*changed)();
}

AudioCallWatchdog DictationCoordinator::audioCallWatchdog() const {
  return AudioCallWatchdog{timeouts_.audioCall, platform_.suspendingClock, log(),
                           recordingController_};
}

bool DictationCoordinator::isLiveCapable(const TranscriptionModel& model) const {
  CatalogueModel entry;
  entry.internalName = model.internalName;
  entry.provider = model.provider;
  const auto engine = entry.corvaneEngine();
  return engine && engine->isLive();
}

// -- Indicator and transcripts

void DictationCoordinator::setIndicatorStatus(DictationIndicatorStatus status) {
  assign(indicatorStatus_, status, &DictationCoordinator::indicatorStatusChanged);
  if (overlayWindow_) overlayWindow_->setFollowsMouse(status != DictationIndicatorStatus::hidden);
}

void DictationCoordinator::setLastTranscript(std::optional<std::string> text) {
  assign(lastTranscript_, std::move(text), &DictationCoordinator::lastTranscriptChanged);
}

void DictationCoordinator::setLiveTranscript(std::string text) {
  assign(liveTranscript_, std::move(text), &DictationCoordinator::liveTranscriptChanged);
}

void DictationCoordinator::setFailureHideTask(std::optional<Task> task) {
  assignTask(failureHideTask_, std::move(task), &DictationCoordinator::failureHideTaskChanged);
}

// -- Hot-key session

void DictationCoordinator::setEventChain(std::optional<Task> task) {
  assignTask(eventChain_, std::move(task), &DictationCoordinator::eventChainChanged);
}

void DictationCoordinator::setHotkeyPressedAt(std::optional<Instant> at) {
  assign(hotkeyPressedAt_, at, &DictationCoordinator::hotkeyPressedAtChanged);
}

void DictationCoordinator::setHotkeySessionActive(bool active) {
  assign(hotkeySessionActive_, active, &DictationCoordinator::hotkeySessionActiveChanged);
}

void DictationCoordinator::setHotkeyStartInFlight(bool inFlight) {
  assign(hotkeyStartInFlight_, inFlight, &DictationCoordinator::hotkeyStartInFlightChanged);
}

void DictationCoordinator::setRecordingStartTime(std::optional<Instant> at) {
  assign(recordingStartTime_, at, &DictationCoordinator::recordingStartTimeChanged);
}

void DictationCoordinator::setDictationTargetPID(std::optional<ProcessID> pid) {
  assign(dictationTargetPID_, pid, &DictationCoordinator::dictationTargetPIDChanged);
}

void DictationCoordinator::setSpeechGateWindow(std::optional<SecondsRange> window) {
  assign(speechGateWindow_, window, &DictationCoordinator::speechGateWindowChanged);
}

void DictationCoordinator::setCaptureLostPending(bool pending) {
  assign(captureLostPending_, pending, &DictationCoordinator::captureLostPendingChanged);
}

// -- Live session

void DictationCoordinator::setLiveStartTask(std::optional<Task> task) {
  assignTask(liveStartTask_, std::move(task), &DictationCoordinator::liveStartTaskChanged);
}

void DictationCoordinator::setLiveFeedTask(std::optional<Task> task) {
  assignTask(liveFeedTask_, std::move(task), &DictationCoordinator::liveFeedTaskChanged);
}

void DictationCoordinator::setLiveUpdateTask(std::optional<Task> task) {
  assignTask(liveUpdateTask_, std::move(task), &DictationCoordinator::liveUpdateTaskChanged);
}

void DictationCoordinator::setLiveTailFlushTask(std::optional<Task> task) {
  assignTask(liveTailFlushTask_, std::move(task), &DictationCoordinator::liveTailFlushTaskChanged);
}

void DictationCoordinator::setLiveSessionGeneration(std::int64_t generation) {
  assign(liveSessionGeneration_, generation, &DictationCoordinator::liveSessionGenerationChanged);
}

void DictationCoordinator::setLiveSessionToken(std::optional<int> token) {
  assign(liveSessionToken_, token, &DictationCoordinator::liveSessionTokenChanged);
}

void DictationCoordinator::setLiveTailFlushDelay(platform::clock::Duration delay) {
  assign(liveTailFlushDelay_, delay, &DictationCoordinator::liveTailFlushDelayChanged);
}

void DictationCoordinator::setFinishedLiveGaps(std::vector<LiveGap> gaps) {
  assign(finishedLiveGaps_, std::move(gaps), &DictationCoordinator::finishedLiveGapsChanged);
}

void DictationCoordinator::setFinishedEngineText(std::optional<std::string> text) {
  assign(finishedEngineText_, std::move(text), &DictationCoordinator::finishedEngineTextChanged);
}

// -- Type as you speak

void DictationCoordinator::setLiveTypingActive(bool active) {
  assign(liveTypingActive_, active, &DictationCoordinator::liveTypingActiveChanged);
}

void DictationCoordinator::setLiveTypingTargetPID(std::optional<ProcessID> pid) {
  assign(liveTypingTargetPID_, pid, &DictationCoordinator::liveTypingTargetPIDChanged);
}

void DictationCoordinator::setProcessedRawPrefix(std::string prefix) {
  assign(processedRawPrefix_, std::move(prefix), &DictationCoordinator::processedRawPrefixChanged);
}

void DictationCoordinator::setTypedOutput(std::string output) {
  assign(typedOutput_, std::move(output), &DictationCoordinator::typedOutputChanged);
}

void DictationCoordinator::setLastLiveTypeAt(std::optional<Instant> at) {
  assign(lastLiveTypeAt_, at, &DictationCoordinator::lastLiveTypeAtChanged);
}

void DictationCoordinator::setLiveTypingClickMonitor(
    std::unique_ptr<platform::desktop::Subscription> monitor) {
  liveTypingClickMonitor_ = std::move(monitor);
}

void DictationCoordinator::setLiveTypingInterrupted(bool interrupted) {
  assign(liveTypingInterrupted_, interrupted, &DictationCoordinator::liveTypingInterruptedChanged);
}

void DictationCoordinator::setLiveTypingAtSentenceBreak(bool atBreak) {
  assign(liveTypingAtSentenceBreak_, atBreak,
         &DictationCoordinator::liveTypingAtSentenceBreakChanged);
}

void DictationCoordinator::setLiveTypingPendingOrphanStrip(bool pending) {
  assign(liveTypingPendingOrphanStrip_, pending,
         &DictationCoordinator::liveTypingPendingOrphanStripChanged);
}

void DictationCoordinator::setLiveTypingPrefixMismatchLogged(bool logged) {
  assign(liveTypingPrefixMismatchLogged_, logged,
         &DictationCoordinator::liveTypingPrefixMismatchLoggedChanged);
}

void DictationCoordinator::setLiveTypingCleansSegments(bool cleans) {
  assign(liveTypingCleansSegments_, cleans, &DictationCoordinator::liveTypingCleansSegmentsChanged);
}

// -- Processing and rescue

void DictationCoordinator::setProcessingTask(std::optional<Task> task) {
  assignTask(processingTask_, std::move(task), &DictationCoordinator::processingTaskChanged);
}

void DictationCoordinator::setProcessingWatchdog(std::optional<Task> task) {
  assignTask(processingWatchdog_, std::move(task),
             &DictationCoordinator::processingWatchdogChanged);
}

void DictationCoordinator::setRescueTask(std::optional<Task> task) {
  assignTask(rescueTask_, std::move(task), &DictationCoordinator::rescueTaskChanged);
}

void DictationCoordinator::setRescueAttempt(
    std::optional<platform::async::DetachedTask<RescueTranscription>> task) {
  assignTask(rescueAttempt_, std::move(task), &DictationCoordinator::rescueAttemptChanged);
}

}  // namespace sayl
