#include "app/ui/main/standard_main_view_services.h"

#include <QObject>

#include <utility>

#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/microphone_access.h"
#include "app/history/history_manager.h"
#include "app/recording/recording_controller.h"
#include "app/settings/settings_manager.h"
#include "app/text/hotkey_monitor.h"
#include "app/text/text_cleanup_manager.h"
#include "app/transcription/model_manager.h"
#include "platform/desktop/microphone_permission.h"

namespace sayl {
namespace {

std::string shownNameOf(const ModelManager& models, const CatalogueModel& model) {
  return models.showFriendlyNames() ? model.friendlyName : model.displayName;
}

std::optional<std::string> completedUpgradeQuestion(const ModelManager& models) {
  const auto& upgrade = models.completedUpgrade();
  if (!upgrade) return std::nullopt;
  return "You're now using " + shownNameOf(models, upgrade->to) + ". Delete " +
         shownNameOf(models, upgrade->from) + " to free " + upgrade->from.storageSize +
         "? You can re-download it any time from Legacy Models.";
}

}  // namespace

StandardMainViewServices::StandardMainViewServices(Services services)
    : services_(services), connections_(std::make_unique<QObject>()) {}

StandardMainViewServices::~StandardMainViewServices() = default;

MainViewServicesState StandardMainViewServices::state() const {
  const ModelManager& models = services_.modelManager;
  MainViewServicesState state;
  state.isRecording = services_.recordingController.isRecording();
  state.hasWork = !services_.dictationCoordinator.work().claims().empty();
  state.isLoadingModel = services_.recordingController.isLoadingModel();
  state.isInitializing = models.isInitializing();
  state.soundServerReachable = services_.microphonePermission.soundServerReachable();
  if (const std::optional<CatalogueModel> selected = models.selectedCatalogueModel()) {
    state.selectedModel = MainViewSelectedModel{
        .internalName = selected->internalName,
        .shownName = shownNameOf(models, *selected),
        .isDownloaded = models.isModelDownloaded(selected->internalName),
        .isSpeechEngine = selected->provider == TranscriptionProvider::corvane,
    };
  }
  state.hotkeyEnabled = services_.settings.hotkeyEnabled();
  state.hotkeyDisplay = services_.settings.hotkey().displayString();
  state.hotkeyInX11WindowsOnly = services_.dictationCoordinator.hotkeyMonitor().listenProblem() ==
                                 platform::input::InputAccessProblem::x11WindowsOnly;
  state.hotkeySessionActive = services_.dictationCoordinator.hotkeySessionActive();
  state.hotkeyStartInFlight = services_.dictationCoordinator.hotkeyStartInFlight();
  state.storageState = services_.historyManager.storageState();
  state.lastSaveError = services_.historyManager.lastSaveError();
  if (services_.defaults) state.settingsWriteProblem = services_.defaults->writeProblem();
  if (services_.keyValueStore) {
    state.syncedSettingsWriteProblem = services_.keyValueStore->writeProblem();
  }
  if (const auto upgrade = models.availableUpgrade()) {
    state.availableUpgrade = MainViewUpgrade{
        .fromInternalName = upgrade->from.internalName,
        .toInternalName = upgrade->to.internalName,
        .toShownName = shownNameOf(models, upgrade->to),
    };
  }
  state.downloadingModelName = models.downloadingModelName();
  state.downloadProgress = models.downloadProgress();
  state.completedUpgradeMessage = completedUpgradeQuestion(models);
  state.visualizerStyle = services_.settings.visualizerStyle();
  state.textRulesRevision = textRulesRevision_;
  return state;
}

void StandardMainViewServices::observe(std::function<void()> changed) {
  QObject* context = connections_.get();
  auto notify = [changed] { changed(); };
  ModelManager* models = &services_.modelManager;
  for (auto signal :
       {&ModelManager::modelsChanged, &ModelManager::selectedModelNameChanged,
        &ModelManager::showFriendlyNamesChanged, &ModelManager::downloadProgressChanged,
        &ModelManager::downloadingModelNameChanged, &ModelManager::isInitializingChanged,
        &ModelManager::dismissedUpgradesChanged, &ModelManager::completedUpgradeChanged}) {
    QObject::connect(models, signal, context, notify);
  }
  RecordingController* controller = &services_.recordingController;
  QObject::connect(controller, &RecordingController::isRecordingChanged, context, notify);
  QObject::connect(controller, &RecordingController::modelLoadsChanged, context, notify);
  DictationCoordinator* coordinator = &services_.dictationCoordinator;
  QObject::connect(&coordinator->ledger(), &ObservedWorkLedger::workChanged, context, notify);
  QObject::connect(coordinator, &DictationCoordinator::hotkeySessionActiveChanged, context, notify);
  QObject::connect(coordinator, &DictationCoordinator::hotkeyStartInFlightChanged, context, notify);
  SettingsManager* settings = &services_.settings;
  QObject::connect(settings, &SettingsManager::hotkeyChanged, context, notify);
  QObject::connect(settings, &SettingsManager::hotkeyEnabledChanged, context, notify);
  QObject::connect(settings, &SettingsManager::visualizerStyleChanged, context, notify);
  HistoryManager* history = &services_.historyManager;
  QObject::connect(history, &HistoryManager::storageStateChanged, context, notify);
  QObject::connect(history, &HistoryManager::lastSaveErrorChanged, context, notify);
  // The stores' writers tell of their trouble on their own threads.
  const auto notifyHere = [context, notify] {
    QMetaObject::invokeMethod(context, notify, Qt::QueuedConnection);
  };
  if (services_.defaults) defaultsProblem_ = services_.defaults->observeWriteProblem(notifyHere);
  if (services_.keyValueStore) {
    syncedSettingsProblem_ = services_.keyValueStore->observeWriteProblem(notifyHere);
  }
  TextCleanupManager* cleanup = &services_.textCleanupManager;
  auto rulesChanged = [this, changed] {
    ++textRulesRevision_;
    changed();
  };
  for (auto signal :
       {&TextCleanupManager::isEnabledChanged, &TextCleanupManager::autoCapitalizeChanged,
        &TextCleanupManager::restoreLoanwordAccentsChanged,
        &TextCleanupManager::spellingVariantChanged, &TextCleanupManager::rulesChanged,
        &TextCleanupManager::remappingsChanged, &TextCleanupManager::snippetsChanged}) {
    QObject::connect(cleanup, signal, context, rulesChanged);
  }
}

AudioMeterFrame StandardMainViewServices::meter() const {
  return services_.recordingController.audioMeter();
}

double StandardMainViewServices::recordingDuration() const {
  return services_.recordingController.recordingDuration();
}

void StandardMainViewServices::observeLiveValues(std::function<void()> changed) {
  RecordingController* controller = &services_.recordingController;
  auto notify = [changed = std::move(changed)] { changed(); };
  QObject::connect(controller, &RecordingController::audioMeterChanged, connections_.get(), notify);
  QObject::connect(controller, &RecordingController::recordingDurationChanged, connections_.get(),
                   notify);
}

QCoro::Task<bool> StandardMainViewServices::requestMicrophoneAccess() {
  return sayl::requestMicrophoneAccess(services_.microphonePermission);
}

QCoro::Task<void> StandardMainViewServices::startNoteRecording() {
  return services_.dictationCoordinator.startNoteRecording();
}

QCoro::Task<std::optional<NoteResult>> StandardMainViewServices::stopNoteRecording() {
  return services_.dictationCoordinator.stopNoteRecording();
}

void StandardMainViewServices::saveNote(const NoteResult& note) {
  services_.historyManager.saveToHistory(note.text, note.model, false, note.language, note.duration,
                                         services_.modelContext);
}

std::string StandardMainViewServices::cleanTranscript(
    const std::string& text, const std::optional<std::string>& language) const {
  return services_.textCleanupManager.cleanTranscript(text, language);
}

void StandardMainViewServices::cancelHotkeyDictation() {
  services_.dictationCoordinator.hotkeyMonitor().resetHotkeyState();
  services_.dictationCoordinator.handleDictationEvent(DictationEvent::cancel);
}

QCoro::Task<void> StandardMainViewServices::cancelNoteRecording() {
  return services_.recordingController.cancelRecordingWithTimeout();
}

QCoro::Task<void> StandardMainViewServices::preloadSelectedModel() {
  co_await services_.recordingController.ensureModelLoaded(services_.modelManager);
}

QCoro::Task<void> StandardMainViewServices::applyUpgrade(const MainViewUpgrade& upgrade) {
  // The offer may have moved on since the banner showed it; apply only the one the user saw.
  const auto offered = services_.modelManager.availableUpgrade();
  if (!offered || offered->from.internalName != upgrade.fromInternalName ||
      offered->to.internalName != upgrade.toInternalName) {
    co_return;
  }
  co_await services_.modelManager.applyUpgrade(*offered);
}

void StandardMainViewServices::dismissUpgrade(const std::string& fromInternalName) {
  services_.modelManager.dismissUpgrade(fromInternalName);
}

void StandardMainViewServices::clearDownloadError() { services_.modelManager.clearDownloadError(); }

QCoro::Task<void> StandardMainViewServices::finishUpgrade(bool deleteOld) {
  return services_.modelManager.finishUpgrade(deleteOld);
}

}  // namespace sayl
