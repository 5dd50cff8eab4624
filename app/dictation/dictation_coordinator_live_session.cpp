// The live session of a dictation: opening it, feeding it the recording's live audio and
// handing its partial transcripts to the indicator or the typing.
#include <chrono>
#include <exception>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "app/audio/recorder_control.h"
#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/dictation_model_source.h"
#include "app/dictation/live_typing_output.h"
#include "app/dictation/live_typing_text.h"
#include "app/recording/recording_controller.h"
#include "app/settings/settings_manager.h"
#include "app/text/text_cleanup_manager.h"
#include "app/transcription/catalogue_model.h"
#include "app/transcription/transcription_service.h"
#include "platform/desktop/sleep_wake.h"
#include "platform/error/error.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

using std::chrono::milliseconds;

// One recognizer chunk of the engine plus a little, so the tail is flushed only after the
// recognizer had a full chunk to revise it.
platform::clock::Duration tailFlushDelay(const std::optional<SelectedModel>& selected) {
  std::optional<CorvaneEngine> engine;
  if (selected) {
    CatalogueModel entry;
    entry.internalName = selected->model.internalName;
    entry.provider = selected->model.provider;
    engine = entry.corvaneEngine();
  }
  if (engine && engine->kind == CorvaneEngine::Kind::nemotronMultilingual) {
    return milliseconds(2470);
  }
  if (engine && engine->kind == CorvaneEngine::Kind::parakeetUnified) return milliseconds(790);
  return milliseconds(1350);
}

bool isCurrent(const DictationCoordinator& coordinator, std::int64_t generation) {
  return coordinator.liveSessionGeneration() == generation;
}

bool isCurrentAndRecording(const DictationCoordinator& coordinator, std::int64_t generation) {
  return isCurrent(coordinator, generation) &&
         coordinator.indicatorStatus() == DictationIndicatorStatus::recording;
}

// Every chunk of the recording, in order; ends with the recording's live stream. The service goes
// with the coordinator, whose `lifetime` ends the waits on it.
QCoro::Task<void> feedLiveAudio(const platform::async::Lifetime& lifetime,
                                TranscriptionService& service, LivePCMStream stream,
                                std::stop_token cancelled) {
  while (!cancelled.stop_requested()) {
    std::optional<LivePCMChunk> chunk = co_await lifetime.await(stream.next());
    if (!chunk || cancelled.stop_requested()) co_return;
    QCoro::Task<void> feeding = lifetime.await(service.feedLiveAudio(std::move(*chunk)));
    co_await std::move(feeding);
  }
}

QCoro::Task<void> consumeLiveUpdates(DictationCoordinator& coordinator,
                                     AsyncStream<LiveTranscriptUpdate> updates,
                                     std::stop_token cancelled) {
  while (true) {
    const std::optional<LiveTranscriptUpdate> update =
        co_await coordinator.lifetime().await(updates.next());
    if (!update || cancelled.stop_requested()) co_return;
    if (coordinator.liveTypingActive()) {
      coordinator.applyLiveUpdate(update->text, false);
      coordinator.scheduleLiveTailFlush(update->text);
    } else {
      coordinator.setLiveTranscript(liveDisplayTail(update->text));
    }
  }
}

// The session was opened for a dictation that has ended or been replaced: the service's session
// goes unless a newer one took its place, and the recorder stops streaming for the current one.
QCoro::Task<void> abandonLiveStart(DictationCoordinator& coordinator, std::int64_t generation,
                                   TranscriptionService& service, RecorderControl& recorder,
                                   int token) {
  const platform::async::Lifetime& lifetime = coordinator.lifetime();
  const int current = co_await lifetime.await(service.liveSessionID());
  if (current == token) co_await lifetime.await(service.cancelLiveSession());
  if (isCurrent(coordinator, generation)) co_await lifetime.await(recorder.finishLiveStream());
}

// `cancelled` is the start task's own: a discarded dictation opens no session.
QCoro::Task<void> runLiveStart(DictationCoordinator& coordinator, std::int64_t generation,
                               std::optional<SecondsRange> window, bool typing,
                               RecordingController& controller, DictationModelSource& models,
                               std::stop_token cancelled) {
  TranscriptionService& service = controller.transcriptionService();
  RecorderControl& recorder = controller.audioRecorder();
  const platform::async::Lifetime& lifetime = coordinator.lifetime();
  const auto& log = DictationCoordinator::log();

  const std::optional<SelectedModel> selected = models.selectedModel();
  if (selected && !service.hasLoadedModel(selected->model)) {
    log.notice("Live model still loading; live text starts once it is ready");
    std::optional<std::string> failure;
    try {
      QCoro::Task<TranscriptionModel> loading =
          lifetime.await(controller.ensureModelLoaded(models));
      co_await std::move(loading);
    } catch (const std::exception& error) {
      // The coordinator's end is no failure of the session.
      if (lifetime.hasEnded()) throw;
      failure = error.what();
    }
    if (failure) {
      log.error("Failed to start live session: %{public}s", *failure);
      if (isCurrent(coordinator, generation)) co_await lifetime.await(recorder.finishLiveStream());
      co_return;
    }
    if (!isCurrent(coordinator, generation)) co_return;
    if (coordinator.indicatorStatus() != DictationIndicatorStatus::recording) {
      // The dictation ended while the model loaded: it is transcribed from its file.
      co_await lifetime.await(recorder.finishLiveStream());
      co_return;
    }
  }

  // Opening a session ends the one already open, so a start that resumes after a newer
  // dictation began must not open one.
  if (!isCurrent(coordinator, generation)) co_return;

  std::optional<LiveSessionHandle> handle;
  std::optional<std::string> failure;
  try {
    LiveSessionHandle opened = co_await lifetime.await(service.openLiveSession(window, cancelled));
    handle.emplace(std::move(opened));
  } catch (const platform::CancellationError&) {
    if (lifetime.hasEnded()) throw;
    log.debug("Live session not opened: its dictation was discarded while it waited");
    co_return;
  } catch (const std::exception& error) {
    failure = error.what();
  }
  if (failure) {
    log.error("Failed to start live session: %{public}s", *failure);
    if (isCurrent(coordinator, generation)) co_await lifetime.await(recorder.finishLiveStream());
    co_return;
  }

  if (!isCurrentAndRecording(coordinator, generation)) {
    QCoro::Task<void> abandoning =
        abandonLiveStart(coordinator, generation, service, recorder, handle->token);
    co_await std::move(abandoning);
    co_return;
  }
  // The stream is this session's alone: the recorder gives it out once.
  std::optional<LivePCMStream> stream = co_await lifetime.await(recorder.takeLiveStream());
  if (!stream || !isCurrentAndRecording(coordinator, generation)) {
    QCoro::Task<void> abandoning =
        abandonLiveStart(coordinator, generation, service, recorder, handle->token);
    co_await std::move(abandoning);
    co_return;
  }

  coordinator.setLiveSessionToken(handle->token);
  if (typing) {
    // A click while the session was opening keeps typing off for the whole dictation.
    coordinator.setLiveTypingActive(!coordinator.liveTypingInterrupted());
    coordinator.setLiveTypingCleansSegments(coordinator.textCleanupManager().hasActiveCleanup());
    coordinator.setLiveTypingTargetPID(coordinator.dictationTargetPID());
  } else {
    coordinator.setLiveTypingActive(false);
    coordinator.setLiveTypingCleansSegments(false);
    coordinator.setLiveTypingTargetPID(std::nullopt);
  }
  coordinator.setLiveFeedTask(DictationCoordinator::Task::start(
      [&lifetime, &service, feed = *stream](std::stop_token cancelled) {
        return feedLiveAudio(lifetime, service, feed, std::move(cancelled));
      }));
  coordinator.setLiveUpdateTask(DictationCoordinator::Task::start(
      [&coordinator, updates = handle->updates](std::stop_token cancelled) {
        return consumeLiveUpdates(coordinator, updates, std::move(cancelled));
      }));
}

}  // namespace

void DictationCoordinator::startLiveSession() {
  const bool typing = settings_.typeAsYouSpeakEnabled() && liveTypingOutput_ != nullptr;
  const std::optional<SecondsRange> window = speechGateWindow_;
  setLiveSessionGeneration(liveSessionGeneration_ + 1);
  const std::int64_t generation = liveSessionGeneration_;
  setLiveTailFlushDelay(tailFlushDelay(modelManager_.selectedModel()));
  setLiveTypingInterrupted(false);

  if (typing) {
    removeLiveTypingClickMonitor();
    // The monitor is the coordinator's own: it calls back only until the coordinator drops it.
    setLiveTypingClickMonitor(
        liveTypingOutput_->monitorMouseDown([this] { handleClickDuringLiveTyping(); }));
  }

  RecordingController& controller = recordingController_;
  DictationModelSource& models = modelManager_;
  setLiveStartTask(Task::start(
      [this, generation, window, typing, &controller, &models](std::stop_token cancelled) {
        return runLiveStart(*this, generation, window, typing, controller, models,
                            std::move(cancelled));
      }));
}

}  // namespace sayl
