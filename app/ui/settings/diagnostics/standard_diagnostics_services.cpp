#include "app/ui/settings/diagnostics/standard_diagnostics_services.h"

#include <QObject>

#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/last_rejected_recording.h"
#include "app/dictation/observed_work_ledger.h"
#include "app/recording/recent_dictations.h"
#include "app/recording/recording_controller.h"
#include "app/recording/unfinished_recordings.h"
#include "app/transcription/model_manager.h"
#include "app/ui/visualizer/keyboard_diagnostics.h"
#include "platform/desktop/workspace.h"
#include "platform/store/user_defaults.h"

namespace sayl {
namespace {

constexpr const char* kKeepRecentDictationsKey = "keepRecentDictations";

}  // namespace

StandardDiagnosticsServices::StandardDiagnosticsServices(DictationCoordinator& coordinator,
                                                         ModelManager& modelManager)
    : coordinator_(coordinator),
      modelManager_(modelManager),
      connections_(std::make_unique<QObject>()) {}

StandardDiagnosticsServices::~StandardDiagnosticsServices() = default;

DiagnosticsPaths StandardDiagnosticsServices::paths() const {
  const DictationCoordinator::Platform& platform = coordinator_.platform();
  return DiagnosticsPaths{
      .unfinishedFolder = UnfinishedRecordings::folderURL(platform.applicationSupport),
      .lastRejectedRecording = lastRejectedRecordingURL(platform.temporaryFolder),
      .recentFolder = RecentDictations::folderURL(platform.applicationSupport),
      .comparisonClip = RecordingController::comparisonClipURL(platform.applicationSupport),
      .levelsLog = KeyboardDiagnostics::levelsLogURL(platform.applicationSupport),
  };
}

DiagnosticsModels StandardDiagnosticsServices::models() const {
  return DiagnosticsModels{modelManager_.models(), modelManager_.selectedModelName(),
                           modelManager_.showFriendlyNames()};
}

bool StandardDiagnosticsServices::isBusy() const { return coordinator_.busyReason().has_value(); }

void StandardDiagnosticsServices::observe(std::function<void()> modelsChanged,
                                          std::function<void()> busyChanged) {
  QObject* context = connections_.get();
  auto models = [modelsChanged = std::move(modelsChanged)] { modelsChanged(); };
  for (auto signal : {&ModelManager::modelsChanged, &ModelManager::selectedModelNameChanged,
                      &ModelManager::showFriendlyNamesChanged}) {
    QObject::connect(&modelManager_, signal, context, models);
  }
  // Every input of the coordinator's busy reason.
  auto busy = [busyChanged = std::move(busyChanged)] { busyChanged(); };
  RecordingController* controller = &coordinator_.recordingController();
  QObject::connect(controller, &RecordingController::isRecordingChanged, context, busy);
  QObject::connect(controller, &RecordingController::isStartingChanged, context, busy);
  QObject::connect(controller, &RecordingController::modelLoadsChanged, context, busy);
  QObject::connect(&coordinator_, &DictationCoordinator::hotkeySessionActiveChanged, context, busy);
  QObject::connect(&coordinator_, &DictationCoordinator::hotkeyStartInFlightChanged, context, busy);
  QObject::connect(&coordinator_.ledger(), &ObservedWorkLedger::workChanged, context, busy);
}

QCoro::Task<std::string> StandardDiagnosticsServices::transcribeUnfinishedRecording(
    std::filesystem::path recording) {
  return coordinator_.transcribeUnfinishedRecording(std::move(recording));
}

QCoro::Task<ComparisonResult> StandardDiagnosticsServices::transcribeForComparison(
    std::filesystem::path recording, TranscriptionModel model) {
  return coordinator_.transcribeForComparison(std::move(recording), std::move(model));
}

QCoro::Task<void> StandardDiagnosticsServices::prewarmSelectedModel() {
  return coordinator_.prewarmSelectedModel();
}

void StandardDiagnosticsServices::revealFile(const std::filesystem::path& file,
                                             std::function<void()> failed) {
  coordinator_.platform().workspace.revealFile(file.string(), std::move(failed));
}

void StandardDiagnosticsServices::saveComparisonClip(const std::filesystem::path& recording) {
  RecordingController::saveComparisonClip(recording, coordinator_.platform().applicationSupport);
}

bool StandardDiagnosticsServices::keepComparisonClip() const {
  return platform::store::UserDefaults::standard().boolForKey(
      RecordingController::keepComparisonClipKey);
}

void StandardDiagnosticsServices::setKeepComparisonClip(bool keep) {
  platform::store::UserDefaults::standard().set(RecordingController::keepComparisonClipKey, keep);
}

bool StandardDiagnosticsServices::keepRecentDictations() const {
  return platform::store::UserDefaults::standard().boolForKey(kKeepRecentDictationsKey);
}

void StandardDiagnosticsServices::setKeepRecentDictations(bool keep) {
  platform::store::UserDefaults::standard().set(kKeepRecentDictationsKey, keep);
}

}  // namespace sayl
