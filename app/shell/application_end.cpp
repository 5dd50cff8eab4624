#include "app/shell/application_end.h"

#include <QEventLoop>
#include <QTimer>

#include "app/dictation/dictation_coordinator.h"
#include "app/recording/recording_controller.h"
#include "app/recording/sound_player.h"
#include "app/shell/app_dependencies.h"
#include "app/text/hotkey_monitor.h"
#include "app/text/paste_service.h"
#include "app/transcription/model_manager.h"
#include "platform/async/thread_event_queue.h"
#include "platform/clock/clock.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

// The turn the end looks again whether the work in hand is over.
constexpr std::chrono::milliseconds kLookAgain{10};

// Runs the main thread until the coordinator's work is over or `limit` has passed; true when it
// is over.
bool runUntilNoWork(DictationCoordinator& coordinator, platform::clock::Clock& clock,
                    platform::clock::Duration limit, const RunMainThreadFor& run) {
  const platform::clock::Instant until = clock.now() + limit;
  while (coordinator.hasWorkInHand()) {
    if (clock.now() >= until) return false;
    run(kLookAgain);
  }
  return true;
}

}  // namespace

void runEventLoopFor(std::chrono::milliseconds duration) {
  QEventLoop loop;
  QTimer::singleShot(duration, &loop, &QEventLoop::quit);
  loop.exec();
}

void runQueuedCallsFor(std::chrono::milliseconds duration) {
  platform::async::ThreadEventQueue::current()->runFor(duration);
}

void endApplicationInOrder(AppDependencies& deps, const RunMainThreadFor& run, bool displayLost) {
  DictationCoordinator& coordinator = deps.dictationCoordinator();
  platform::clock::Clock& clock = *deps.platform().suspendingClock;
  coordinator.beginQuit();
  if (!displayLost) deps.pasteService().prepareToQuit();

  if (!runUntilNoWork(coordinator, clock, quitWorkLimit, run)) {
    coordinator.cancelWorkForQuit();
    if (!runUntilNoWork(coordinator, clock, quitCancelLimit, run)) {
      AppDependencies::log().error(
          "The dictation did not end before the quit; its recording is offered at the next launch");
    }
  }
  coordinator.endWaits();
  deps.recordingController().endWaits();
  deps.soundPlayer().endWaits();
  deps.modelManager().endWaits();
  deps.hotkeyMonitor().endWaits();
  platform::async::ThreadEventQueue::current()->drain();
  deps.saveSettingsNow();
}

}  // namespace sayl
