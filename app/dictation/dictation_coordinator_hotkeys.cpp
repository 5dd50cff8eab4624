#include <QPointer>

#include <exception>
#include <optional>

#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/dictation_model_source.h"
#include "app/dictation/feedback_sounds.h"
#include "app/dictation/invisible_window.h"
#include "app/dictation/task_end.h"
#include "app/recording/recording_controller.h"
#include "app/settings/settings_manager.h"
#include "app/text/hotkey_monitor.h"
#include "platform/async/one_shot.h"
#include "platform/log/logger.h"

namespace sayl {

void DictationCoordinator::startCoordinator() {
  // The monitor, the controller and the model manager outlive the coordinator and may call back
  // after it has gone: these callbacks are no waits of its own, so they ask the coordinator
  // itself whether it is still there.
  const QPointer<DictationCoordinator> weak(this);
  hotkeyMonitor_.onDictationEvent = [weak](DictationEvent event) {
    if (weak) weak->handleDictationEvent(event);
  };
  hotkeyMonitor_.startMonitoring();

  if (!overlayWindow_) {
    overlayWindow_ = platform_.makeOverlayWindow(*this, settings_);
    emit overlayWindowChanged();
  }

  recordingController_.setOnCaptureLost([weak] {
    if (weak) weak->handleCaptureLost();
  });
  recordingController_.setOnRecordingDropped([weak] {
    if (weak) weak->handleRecordingDropped();
  });
  modelManager_.setOnSelectionChanged([weak] {
    Task::start([weak]() -> QCoro::Task<void> {
      if (weak) co_await weak->prewarmSelectedModel();
    });
  });

  Task::start([&sounds = soundPlayer_, theme = settings_.soundTheme()]() -> QCoro::Task<void> {
    co_await sounds.preloadTheme(theme);
  });
}

void DictationCoordinator::handleDictationEvent(DictationEvent event) {
  // A quitting application takes no new dictation; a stop or a cancel still ends the one in hand.
  if (quitting_ && (event == DictationEvent::start || event == DictationEvent::restart)) {
    log().notice("Hot key ignored: the application is quitting");
    return;
  }
  const Instant eventTime = platform_.continuousClock.now();
  if (event == DictationEvent::start || event == DictationEvent::restart) {
    setHotkeyPressedAt(eventTime);
  }
  const std::optional<Instant> pressedAt = hotkeyPressedAt_;

  // The start sound's player is readied while the recorder starts, so the sound is not late;
  // this stands apart from the chain and waits for nothing.
  if (event == DictationEvent::start && !platform_.isRunningTests) {
    Task::start([&sounds = soundPlayer_, theme = settings_.soundTheme(),
                 device = settings_.soundOutputDeviceUID()]() -> QCoro::Task<void> {
      co_await sounds.warmUp(theme, device);
    });
  }

  // The handling begins on a later turn of the event loop, once the task is in the chain: an
  // event sent from inside a handling then still queues behind it.
  const std::optional<Task> predecessor = eventChain_;
  platform::async::OneShot<void> chained;
  setEventChain(
      Task::start([this, predecessor, chained, event, pressedAt, eventTime]() -> QCoro::Task<void> {
        co_await chained.value(lifetime_.token());
        // The predecessor reported its own failure; the chain goes on regardless.
        co_await lifetime_.await(waitForEnd(predecessor));
        try {
          co_await runEvent(event, pressedAt, eventTime);
        } catch (const std::exception& error) {
          // The coordinator's end is no failure of the event.
          if (!lifetime_.hasEnded()) {
            log().error("Handling the %{public}s event failed: %{public}s", rawValue(event),
                        error.what());
          }
          throw;
        }
      }));
  chained.trySet();
}

QCoro::Task<void> DictationCoordinator::runEvent(DictationEvent event,
                                                 std::optional<Instant> pressedAt,
                                                 Instant eventTime) {
  switch (event) {
    case DictationEvent::start:
      co_await handleHotkeyStart(false);
      break;
    case DictationEvent::restart:
      co_await handleHotkeyStart(true);
      break;
    case DictationEvent::locked:
      playSound(DictationSound::lock);
      break;
    case DictationEvent::stop:
      co_await stopRecordingSession(pressedAt, eventTime);
      break;
    case DictationEvent::cancel:
      co_await cancelRecordingSession(true);
      break;
    case DictationEvent::discard:
      co_await cancelRecordingSession(false);
      break;
  }
}

void DictationCoordinator::handleCaptureLost() {
  if (!recordingController_.isRecording()) return;
  setCaptureLostPending(true);
  // A main-window note recording has no hot key to reset; its own stop reads the flag.
  if (hotkeySessionActive_) {
    hotkeyMonitor_.resetHotkeyState();
    handleDictationEvent(DictationEvent::stop);
  }
}

void DictationCoordinator::handleRecordingDropped() {
  if (!hotkeySessionActive_) return;
  log().notice("The recording was dropped (sleep or wake); clearing the hotkey session");
  handleDictationEvent(DictationEvent::discard);
}

void DictationCoordinator::playSound(DictationSound sound) {
  if (!settings_.soundEffectsEnabled()) return;
  if (platform_.isRunningTests) return;
  Task::start([&sounds = soundPlayer_, sound, theme = settings_.soundTheme(),
               device = settings_.soundOutputDeviceUID(),
               volume = settings_.soundEffectsVolume()]() -> QCoro::Task<void> {
    co_await sounds.play(sound, theme, device, volume);
  });
}

}  // namespace sayl
