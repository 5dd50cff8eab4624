#pragma once

#include <QCoro/QCoroTask>

#include <functional>

namespace sayl {

class AppDependencies;

// The start-up task's steps, in the order it runs them: the activation policy, the appearance,
// settings sync, the coordinator (hot key and indicator), then the microphone priming and the
// model prewarm side by side.
struct StartupSteps {
  // The "showDockIcon" setting as the application read it at construction.
  bool showDockIcon = true;
  // Makes the application an accessory one (no window of its own at launch).
  std::function<void()> becomeAccessory;
  std::function<void()> applyAppearance;
  std::function<void()> startCloudSync;
  std::function<void()> startCoordinator;
  // Arms the microphone ahead of the first recording; runs as its own task.
  std::function<QCoro::Task<void>()> primeCapture;
  // Loads the selected model and the speech gate's detector once the catalogue is read.
  std::function<QCoro::Task<void>()> prewarmSelectedModel;

  // The steps over the services of `deps`, which outlive the task.
  static StartupSteps of(AppDependencies& deps, bool showDockIcon,
                         std::function<void()> becomeAccessory);
};

// Brings the dictation pipeline to life; ends when the prewarm ends. The priming is not awaited,
// so a slow model load never delays it.
QCoro::Task<void> runStartupTask(StartupSteps steps);

}  // namespace sayl
