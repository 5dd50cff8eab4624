#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "app/recording/wedge_recovery.h"
#include "app/transcription/model_manager.h"
#include "platform/audio/audio_system.h"
#include "platform/desktop/appearance.h"
#include "platform/desktop/desktop_services.h"
#include "platform/desktop/microphone_permission.h"
#include "platform/input/input_backend.h"

namespace platform::clock {
class Clock;
}
namespace platform::log {
class Logger;
}
namespace platform::store {
class KeyValueStore;
class UserDefaults;
}  // namespace platform::store

namespace sayl {

class AppearanceManager;
class CloudSettingsSync;
class DesktopLiveTypingOutput;
class DictationCoordinator;
class HistoryContainer;
class HistoryManager;
class HotkeyMonitor;
class InvisibleWindow;
class ModelManagerSource;
class PasteService;
class PasteServiceOutput;
class PermissionsManager;
class RecorderControl;
class RecordingController;
class SettingsManager;
class SoftwareUpdater;
class SoundPlayer;
class SoundPlayerFeedbackSounds;
class TextCleanupManager;
class TranscriptionLanguageHint;
class TranscriptionService;
class UpdaterManager;

// What the service graph is built on: the desktop, the sound server, the stores, the clocks and
// the folders, and the makers of the parts the services create for themselves. The running
// application takes standard(); tests hand in doubles. Every part outlives the graph, which
// keeps the platform as its first member.
struct AppPlatform {
  // Under a test harness no start-up task runs, the updater stays idle and the history lives in
  // memory.
  bool isRunningTests = false;

  // The application's data folder ("$XDG_DATA_HOME/sayl"), the user's Caches folder, the private
  // temporary folder for recordings, the bundled model catalogue and the feedback sounds.
  std::filesystem::path applicationSupport;
  std::filesystem::path cachesFolder;
  std::filesystem::path temporaryFolder;
  std::filesystem::path cataloguePath;
  std::filesystem::path soundsFolder;
  // The speech engine's one models folder ("$XDG_DATA_HOME/Corvane/Models"), decided once here:
  // the model manager looks for and downloads models there, and the engines and the speech gate
  // load them from there. Named "Models", as the speech gate's loader expects.
  std::filesystem::path corvaneModelsDirectory;
  // The Whisper engine's one models folder ("$XDG_DATA_HOME/Larkspur/Models"), decided once here
  // in the same way.
  std::filesystem::path larkspurModelsDirectory;

  platform::store::UserDefaults* defaults = nullptr;
  platform::store::KeyValueStore* keyValueStore = nullptr;
  TranscriptionLanguageHint* languageHint = nullptr;
  platform::clock::Clock* continuousClock = nullptr;
  platform::clock::Clock* suspendingClock = nullptr;

  platform::desktop::DesktopServices desktop;
  platform::input::InputBackend input;
  std::unique_ptr<platform::audio::AudioSystem> audio;
  std::unique_ptr<platform::desktop::MicrophonePermission> microphonePermission;
  std::unique_ptr<platform::desktop::ApplicationAppearance> appearance;
  std::unique_ptr<WedgeRecovery> wedgeRecovery;
  std::unique_ptr<ModelTransfers> modelTransfers;
  // A listen-only key source of its own for typing live (the click watch and the held
  // modifiers); none leaves live text shown but never typed.
  std::unique_ptr<platform::input::KeyEventSource> liveTypingSource;

  // What the model manager knows of the machine (hardware, memory, free space, the model files'
  // checks, the hub). The graph fills in the folders, the stores, the clock and the transfers.
  ModelManagerEnvironment modelEnvironment;

  // The recording controller's recorder and transcription service, made when the controller is.
  std::function<std::unique_ptr<RecorderControl>()> makeRecorder;
  std::function<std::unique_ptr<TranscriptionService>()> makeTranscriptionService;
  // The update machinery, made when the updater manager is.
  std::function<std::shared_ptr<SoftwareUpdater>()> makeUpdater;
  // The recording indicator's window; none leaves the coordinator without one.
  std::function<std::unique_ptr<InvisibleWindow>(DictationCoordinator&, SettingsManager&)>
      makeOverlayWindow;
  // Whether recent dictations are kept for diagnosis, read at each use.
  std::function<bool()> recentDictationsEnabled;
  // Whether recordings an earlier process left behind are salvaged at launch.
  bool salvageLeftoverRecordings = false;

  // The running application's platform: the session's desktop and sound server, the user's
  // stores and folders, the speech engines this build ships.
  static AppPlatform standard();
};

// The object graph of every service, built once in a fixed order and kept for the life of the
// process; nothing is torn down before exit, and the settings changes still held back are
// written when it goes. Main thread only.
class AppDependencies {
 public:
  // Builds the graph; cannot fail (a history store that cannot open falls back to memory).
  explicit AppDependencies(AppPlatform platform);
  ~AppDependencies();
  AppDependencies(const AppDependencies&) = delete;
  AppDependencies& operator=(const AppDependencies&) = delete;

  ModelManager& modelManager() const { return *modelManager_; }
  TextCleanupManager& textCleanupManager() const { return *textCleanupManager_; }
  CloudSettingsSync& cloudSync() const { return *cloudSync_; }
  AppearanceManager& appearanceManager() const { return *appearanceManager_; }
  HistoryManager& historyManager() const { return *historyManager_; }
  RecordingController& recordingController() const { return *recordingController_; }
  SettingsManager& settings() const { return *settings_; }
  HotkeyMonitor& hotkeyMonitor() const { return *hotkeyMonitor_; }
  PasteService& pasteService() const { return *pasteService_; }
  SoundPlayer& soundPlayer() const { return *soundPlayer_; }
  PermissionsManager& permissions() const { return *permissions_; }
  UpdaterManager& updaterManager() const { return *updaterManager_; }
  DictationCoordinator& dictationCoordinator() const { return *dictationCoordinator_; }
  HistoryContainer& modelContainer() const { return *modelContainer_; }
  // None when the platform has no key source for typing live.
  DesktopLiveTypingOutput* liveTypingOutput() const { return liveTypingOutput_.get(); }

  const AppPlatform& platform() const { return platform_; }

  // Writes the settings changes still held back now: the synced documents, then the settings
  // file. When a window closes, and before the graph goes, so that quitting loses none.
  void saveSettingsNow();

  // The "App" log channel of start-up.
  static const platform::log::Logger& log();

 private:
  class RecordingModelUsage;

  AppPlatform platform_;
  std::unique_ptr<ModelManager> modelManager_;
  std::unique_ptr<TextCleanupManager> textCleanupManager_;
  std::unique_ptr<CloudSettingsSync> cloudSync_;
  std::unique_ptr<AppearanceManager> appearanceManager_;
  std::unique_ptr<HistoryManager> historyManager_;
  std::unique_ptr<RecordingController> recordingController_;
  std::unique_ptr<RecordingModelUsage> modelUsage_;
  std::unique_ptr<SettingsManager> settings_;
  std::unique_ptr<HotkeyMonitor> hotkeyMonitor_;
  std::unique_ptr<PasteService> pasteService_;
  std::unique_ptr<SoundPlayer> soundPlayer_;
  std::unique_ptr<PermissionsManager> permissions_;
  std::unique_ptr<platform::audio::DeviceSubscription> microphoneWatch_;
  std::unique_ptr<UpdaterManager> updaterManager_;
  std::unique_ptr<HistoryContainer> modelContainer_;
  // The coordinator sees the model manager, the paste service and the sound player through its
  // own interfaces.
  std::unique_ptr<ModelManagerSource> modelSource_;
  std::unique_ptr<PasteServiceOutput> transcriptOutput_;
  std::unique_ptr<SoundPlayerFeedbackSounds> feedbackSounds_;
  std::unique_ptr<DesktopLiveTypingOutput> liveTypingOutput_;
  std::unique_ptr<DictationCoordinator> dictationCoordinator_;
};

// Points XDG_CACHE_HOME at `cachesFolder`, replacing any value it had, so that libraries which
// cache downloads find the user's Caches folder. An empty path (no Caches folder) changes
// nothing and is logged.
void exportCachesFolder(const std::filesystem::path& cachesFolder);

// The user's Caches folder: $XDG_CACHE_HOME when it is an absolute path, else "$HOME/.cache";
// empty when HOME is not an absolute path either.
std::filesystem::path userCachesFolder();

}  // namespace sayl
