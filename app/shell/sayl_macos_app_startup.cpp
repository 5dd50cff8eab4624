#include "app/shell/sayl_macos_app_startup.h"

#include "app/dictation/appearance_manager.h"
#include "app/dictation/dictation_coordinator.h"
#include "app/history/cloud_settings_sync.h"
#include "app/recording/recording_controller.h"
#include "app/shell/app_dependencies.h"
#include "platform/async/detached_task.h"

namespace sayl {

StartupSteps StartupSteps::of(AppDependencies& deps, bool showDockIcon,
                              std::function<void()> becomeAccessory) {
  AppearanceManager& appearance = deps.appearanceManager();
  CloudSettingsSync& cloudSync = deps.cloudSync();
  DictationCoordinator& coordinator = deps.dictationCoordinator();
  RecordingController& recordingController = deps.recordingController();
  return StartupSteps{
      .showDockIcon = showDockIcon,
      .becomeAccessory = std::move(becomeAccessory),
      .applyAppearance = [&appearance] { appearance.apply(); },
      .startCloudSync = [&cloudSync] { cloudSync.start(); },
      .startCoordinator = [&coordinator] { coordinator.startCoordinator(); },
      .primeCapture = [&recordingController] { return recordingController.primeCapture(); },
      .prewarmSelectedModel = [&coordinator] { return coordinator.prewarmSelectedModel(); },
  };
}

QCoro::Task<void> runStartupTask(StartupSteps steps) {
  if (!steps.showDockIcon) steps.becomeAccessory();
  steps.applyAppearance();
  steps.startCloudSync();
  steps.startCoordinator();
  // Runs to its end on its own; nobody needs to wait for it.
  platform::async::DetachedTask<void>::start(steps.primeCapture);
  QCoro::Task<void> prewarm = steps.prewarmSelectedModel();
  co_await std::move(prewarm);
}

}  // namespace sayl
