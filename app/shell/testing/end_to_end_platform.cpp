#include "app/shell/testing/end_to_end_platform.h"

#include <memory>

#include "app/audio/audio_recorder.h"
#include "app/recording/audio_recorder_control.h"
#include "app/shell/production_speech.h"
#include "app/shell/testing/app_dependencies_platform.h"
#include "engine/foundation/testing/silero_model_files.h"
#include "engine/foundation/vad_manager.h"
#include "platform/audio/pulse/pulse_audio_system.h"
#include "platform/clock/clock.h"
#include "platform/desktop/desktop_services.h"
#include "platform/input/input_backend.h"

namespace sayl::testing {

AppPlatform makeEndToEndPlatform(AppTestPlatform& testPlatform, const std::string& soundServer,
                                 const std::string& hubBaseURL) {
  AppPlatform made = testPlatform.make(false);
  made.desktop = platform::desktop::makeDesktopServices();
  made.input = platform::input::makeInputBackend();
  made.audio = platform::audio::makePulseAudioSystem({.server = soundServer});
  made.modelEnvironment.hardwareModelIdentifier = "test machine";
  made.modelEnvironment.physicalMemory = 16'000'000'000;
  made.modelEnvironment.hubBaseURL = hubBaseURL;
  made.continuousClock = &platform::clock::continuousClock();
  made.suspendingClock = &platform::clock::suspendingClock();
  RecordingSampleSinkFactory recordingSamples = useProductionSpeech(made);

  platform::audio::AudioSystem& audio = *made.audio;
  platform::store::UserDefaults& defaults = testPlatform.defaults;
  const std::filesystem::path recordings = testPlatform.temporaryFolder();
  made.makeRecorder = [&audio, &defaults, recordings, recordingSamples] {
    return std::make_unique<AudioRecorderControl>(
        std::make_unique<AudioRecorder>(AudioRecorder::Environment{
            .audio = audio,
            .defaults = defaults,
            .clock = platform::clock::continuousClock(),
            .recordingsFolder = recordings,
            .recordPermission = {},
            .recordingSamples = recordingSamples,
        }));
  };
  return made;
}

void placeSileroModel(const std::filesystem::path& modelsFolder) {
  namespace fs = std::filesystem;
  const fs::path target = modelsFolder / "silero-vad" / corvane::VadManager::modelFileName;
  fs::create_directories(target);
  fs::copy(corvane::testing::sileroModelFolder(), target,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

}  // namespace sayl::testing
