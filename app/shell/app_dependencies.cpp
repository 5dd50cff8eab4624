#include "app/shell/app_dependencies.h"

#include <cstdlib>

#include "app/audio/recorder_control.h"
#include "app/dictation/appearance_manager.h"
#include "app/dictation/desktop_live_typing_output.h"
#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/invisible_window.h"
#include "app/dictation/permissions_manager.h"
#include "app/dictation/service_adapters.h"
#include "app/dictation/software_updater.h"
#include "app/dictation/updater_manager.h"
#include "app/history/cloud_settings_sync.h"
#include "app/history/history_container.h"
#include "app/history/history_manager.h"
#include "app/history/history_store_setup.h"
#include "app/recording/recording_controller.h"
#include "app/recording/sound_player.h"
#include "app/recording/wedge_recovery.h"
#include "app/settings/settings_manager.h"
#include "app/text/hotkey_monitor.h"
#include "app/text/paste_service.h"
#include "app/text/text_cleanup_manager.h"
#include "app/transcription/transcription_service.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"
#include "platform/store/defaults_location.h"

namespace sayl {

// The recording side as the model manager asks it before it switches or deletes a model.
class AppDependencies::RecordingModelUsage final : public ModelUsage {
 public:
  explicit RecordingModelUsage(RecordingController& controller) : controller_(controller) {}

  bool isRecording() const override { return controller_.isRecording(); }

  QCoro::Task<bool> hasLoadedModel(TranscriptionModel model) override {
    co_return controller_.transcriptionService().hasLoadedModel(model);
  }

  QCoro::Task<void> unloadModel() override {
    co_await controller_.transcriptionService().unloadModel();
  }

 private:
  RecordingController& controller_;
};

const platform::log::Logger& AppDependencies::log() {
  static const platform::log::Logger logger(std::string(platform::log::kAppSubsystem), "App");
  return logger;
}

AppDependencies::AppDependencies(AppPlatform platform) : platform_(std::move(platform)) {
  platform::store::UserDefaults& defaults = *platform_.defaults;
  platform::clock::Clock& continuous = *platform_.continuousClock;
  platform::desktop::DesktopServices& desktop = platform_.desktop;
  platform::input::InputBackend& input = platform_.input;

  // A desktop session has no process activity to begin: staying responsive across sleep and
  // wake is the sleep-and-wake notifier's job here.
  log().debug("No process activity on this desktop; nothing to begin");

  exportCachesFolder(platform_.cachesFolder);

  ModelManagerEnvironment models = platform_.modelEnvironment;
  models.applicationSupport = platform_.applicationSupport;
  models.corvaneModelsDirectory = platform_.corvaneModelsDirectory;
  models.larkspurModelsDirectory = platform_.larkspurModelsDirectory;
  models.cataloguePath = platform_.cataloguePath;
  models.defaults = &defaults;
  models.clock = &continuous;
  models.transfers = platform_.modelTransfers.get();
  models.isRunningTests = platform_.isRunningTests;
  modelManager_ = std::make_unique<ModelManager>(std::move(models));

  textCleanupManager_ = std::make_unique<TextCleanupManager>(
      defaults,
      platform_.languageHint ? *platform_.languageHint : TextCleanupManager::defaultLanguageHint());
  cloudSync_ =
      std::make_unique<CloudSettingsSync>(*textCleanupManager_, *platform_.keyValueStore, defaults);
  appearanceManager_ = std::make_unique<AppearanceManager>(defaults, *platform_.appearance);
  historyManager_ = std::make_unique<HistoryManager>(defaults);

  recordingController_ = std::make_unique<RecordingController>(RecordingController::Environment{
      .recorder = platform_.makeRecorder(),
      .transcriptionService = platform_.makeTranscriptionService(),
      .wedgeRecovery = *platform_.wedgeRecovery,
      .sleepWake = *desktop.sleepWake,
      .defaults = defaults,
      .continuousClock = continuous,
      .suspendingClock = *platform_.suspendingClock,
      .applicationSupport = platform_.applicationSupport,
      .temporaryFolder = platform_.temporaryFolder,
      .salvageLeftoverRecordings = platform_.salvageLeftoverRecordings,
  });
  modelUsage_ = std::make_unique<RecordingModelUsage>(*recordingController_);
  modelManager_->setModelUsage(modelUsage_.get());

  settings_ = std::make_unique<SettingsManager>(defaults);
  modelManager_->setSettings(settings_.get());

  hotkeyMonitor_ = std::make_unique<HotkeyMonitor>(
      *settings_, HotkeyMonitor::Platform{.source = *input.source,
                                          .layout = *input.layout,
                                          .access = *input.access,
                                          .sleepWake = *desktop.sleepWake,
                                          .clock = continuous,
                                          .keyboard = input.keyboard.get()});
  pasteService_ = std::make_unique<PasteService>(
      *settings_,
      PasteService::Platform{.pasteboard = *desktop.pasteboard,
                             .workspace = *desktop.workspace,
                             .accessibility = *desktop.accessibility,
                             .keyboard = *input.keyboard,
                             .layout = *input.layout,
                             .clock = continuous,
                             .workspaceKnowsFocus = desktop.workspaceKnowsFocus,
                             .primarySelection = desktop.primarySelection.get(),
                             .keysReachX11WindowsOnly = input.roads.typesInX11WindowsOnly()});
  soundPlayer_ = std::make_unique<SoundPlayer>(*platform_.audio, platform_.soundsFolder);

  permissions_ =
      std::make_unique<PermissionsManager>(*hotkeyMonitor_, *platform_.microphonePermission);
  permissions_->refresh();
  // A microphone plugged in or taken away changes the answer while a page that shows it is open.
  microphoneWatch_ = platform_.audio->subscribe(
      [permissions = permissions_.get()](const platform::audio::DeviceEvent& event) {
        if (event.kind == platform::audio::DeviceEvent::Kind::changed) return;
        QMetaObject::invokeMethod(permissions, &PermissionsManager::refresh, Qt::QueuedConnection);
      });

  updaterManager_ =
      std::make_unique<UpdaterManager>(platform_.makeUpdater(), !platform_.isRunningTests);

  modelContainer_ = makeHistoryContainer(
      *historyManager_, HistoryStoreLocation{.folder = platform_.applicationSupport,
                                             .underTestHarness = platform_.isRunningTests});

  modelSource_ = std::make_unique<ModelManagerSource>(*modelManager_);
  transcriptOutput_ = std::make_unique<PasteServiceOutput>(*pasteService_);
  feedbackSounds_ = std::make_unique<SoundPlayerFeedbackSounds>(*soundPlayer_);
  dictationCoordinator_ = std::make_unique<DictationCoordinator>(
      DictationCoordinator::Collaborators{
          .recordingController = *recordingController_,
          .modelManager = *modelSource_,
          .textCleanupManager = *textCleanupManager_,
          .historyManager = *historyManager_,
          .settings = *settings_,
          .hotkeyMonitor = *hotkeyMonitor_,
          .pasteService = *transcriptOutput_,
          .soundPlayer = *feedbackSounds_,
          .modelContainer = *modelContainer_,
          .timeouts = DictationCoordinator::applicationTimeouts(),
      },
      DictationCoordinator::Platform{
          .workspace = *desktop.workspace,
          .alertSound = *desktop.alertSound,
          .microphonePermission = *platform_.microphonePermission,
          .continuousClock = continuous,
          .suspendingClock = *platform_.suspendingClock,
          .makeOverlayWindow = platform_.makeOverlayWindow,
          .temporaryFolder = platform_.temporaryFolder,
          .applicationSupport = platform_.applicationSupport,
          .recentDictationsEnabled = platform_.recentDictationsEnabled,
          .isRunningTests = platform_.isRunningTests,
      });
  if (platform_.liveTypingSource) {
    liveTypingOutput_ = std::make_unique<DesktopLiveTypingOutput>(
        *pasteService_, *platform_.liveTypingSource, *desktop.pasteboard);
    dictationCoordinator_->setLiveTypingOutput(liveTypingOutput_.get());
  }
}

AppDependencies::~AppDependencies() { saveSettingsNow(); }

void AppDependencies::saveSettingsNow() {
  platform_.keyValueStore->flush();
  platform_.defaults->flush();
}

void exportCachesFolder(const std::filesystem::path& cachesFolder) {
  if (cachesFolder.empty()) {
    AppDependencies::log().error(
        "No cache folder (HOME is not an absolute path); XDG_CACHE_HOME left as it is");
    return;
  }
  ::setenv("XDG_CACHE_HOME", cachesFolder.c_str(), 1);
}

std::filesystem::path userCachesFolder() {
  const auto absolute = [](const std::optional<std::string>& value) {
    return value && std::filesystem::path(*value).is_absolute();
  };
  if (auto cache = platform::store::processEnvironment("XDG_CACHE_HOME"); absolute(cache)) {
    return *cache;
  }
  if (auto home = platform::store::processEnvironment("HOME"); absolute(home)) {
    return std::filesystem::path(*home) / ".cache";
  }
  return {};
}

}  // namespace sayl
