#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/audio/audio_recorder.h"
#include "app/audio/private_temporary_folder.h"
#include "app/audio/running_tests.h"
#include "app/common/hardware_model.h"
#include "app/dictation/installation_updater.h"
#include "app/dictation/sound_server_microphone.h"
#include "app/recording/audio_recorder_control.h"
#include "app/recording/recent_dictations.h"
#include "app/recording/recording_controller.h"
#include "app/recording/sound_player.h"
#include "app/recording/wake_recovery.h"
#include "app/shell/app_dependencies.h"
#include "app/shell/production_speech.h"
#include "app/shell/sound_server.h"
#include "app/shell/standard_indicator.h"
#include "engine/foundation/ml_model_configuration_utils.h"
#include "engine/foundation/system_info.h"
#include "platform/clock/clock.h"
#include "platform/desktop/microphone_permission.h"
#include "platform/desktop/qt/qt_application_appearance.h"
#include "platform/files/installation.h"
#include "platform/log/logger.h"
#include "platform/store/defaults_location.h"
#include "platform/store/key_value_store.h"
#include "platform/store/user_defaults.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;

std::optional<std::uint64_t> availableCapacity(const fs::path& folder) {
  std::error_code error;
  // The folder may not exist yet: ask about the nearest one that does.
  fs::path probe = folder;
  while (!probe.empty() && !fs::exists(probe, error)) probe = probe.parent_path();
  const fs::space_info space = fs::space(probe.empty() ? fs::path("/") : probe, error);
  if (error) return std::nullopt;
  return space.available;
}

}  // namespace

AppPlatform AppPlatform::standard() {
  AppPlatform platform;
  platform.isRunningTests = sayl::isRunningTests();
  platform.applicationSupport =
      platform::store::applicationSupportFolder(platform::store::processEnvironment);
  // The speech engine's own default: the folder its engines use when given none. The Whisper
  // engine's sits beside it, each family in a folder of its own.
  platform.corvaneModelsDirectory = corvane::MLModelConfigurationUtils::modelsDirectory();
  platform.larkspurModelsDirectory =
      corvane::MLModelConfigurationUtils::applicationSupportFolder() / "Larkspur" / "Models";
  platform.cachesFolder = userCachesFolder();
  platform.temporaryFolder = privateTemporaryFolder();
  platform.cataloguePath =
      platform::files::runningInstallation().dataFolder / "models" / "catalogue.json";
  platform.soundsFolder = SoundPlayer::applicationSoundsFolder();
  platform.defaults = &platform::store::UserDefaults::standard();
  platform.keyValueStore = &platform::store::KeyValueStore::standard();
  platform.continuousClock = &platform::clock::continuousClock();
  platform.suspendingClock = &platform::clock::suspendingClock();

  platform.desktop = platform::desktop::makeDesktopServices();
  platform.input = platform::input::makeInputBackend();
  // A second connection of the same kind, which grabs nothing: typing live watches clicks and
  // modifiers without touching the hot key's source.
  platform.liveTypingSource = platform::input::makeListenOnlySource(platform.input.roads);
  platform.audio = connectSoundServer();
  platform.microphonePermission =
      std::make_unique<SoundServerMicrophonePermission>(*platform.audio);
  platform.appearance = std::make_unique<platform::desktop::QtApplicationAppearance>();
  platform.wedgeRecovery = std::make_unique<WakeRecovery>(
      applicationWakeRecoveryEnvironment(*platform.defaults, platform.temporaryFolder));

  const std::uint64_t physicalMemory = corvane::SystemInfo::currentHostFacts().physicalMemoryBytes;
  platform.modelEnvironment.hardwareModelIdentifier = hardwareModelIdentifier();
  platform.modelEnvironment.physicalMemory = physicalMemory;
  platform.modelEnvironment.availableCapacity = availableCapacity;

  platform::audio::AudioSystem& audio = *platform.audio;
  platform::store::UserDefaults& defaults = *platform.defaults;
  platform::clock::Clock& continuous = *platform.continuousClock;
  platform::desktop::MicrophonePermission& permission = *platform.microphonePermission;
  const fs::path recordings = platform.temporaryFolder;
  RecordingSampleSinkFactory recordingSamples = useProductionSpeech(platform);
  platform.makeRecorder = [&audio, &defaults, &continuous, &permission, recordings,
                           recordingSamples] {
    return std::make_unique<AudioRecorderControl>(std::make_unique<AudioRecorder>(
        AudioRecorder::Environment{.audio = audio,
                                   .defaults = defaults,
                                   .clock = continuous,
                                   .recordingsFolder = recordings,
                                   .recordPermission =
                                       [&permission] {
                                         return permission.recordPermission() !=
                                                platform::desktop::RecordPermission::denied;
                                       },
                                   .recordingSamples = recordingSamples}));
  };
  platform.makeUpdater = [&defaults] {
    return std::make_shared<InstallationUpdater>(defaults,
                                                 platform::files::runningInstallation().kind);
  };
  useStandardIndicator(platform);
  platform.recentDictationsEnabled = [&defaults] { return RecentDictations::isEnabled(defaults); };
  platform.salvageLeftoverRecordings = RecordingController::leftoverSalvageAllowed();
  return platform;
}

}  // namespace sayl
