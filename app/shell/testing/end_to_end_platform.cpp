#include "app/shell/testing/end_to_end_platform.h"

#include <algorithm>
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>

#include "app/audio/audio_recorder.h"
#include "app/common/testing/finished_task.h"
#include "app/recording/audio_recorder_control.h"
#include "app/shell/production_speech.h"
#include "app/shell/sound_server.h"
#include "app/shell/testing/app_dependencies_platform.h"
#include "app/transcription/model_manager.h"
#include "engine/foundation/testing/silero_model_files.h"
#include "engine/foundation/vad_manager.h"
#include "platform/async/detached_task.h"
#include "platform/audio/audio_file.h"
#include "platform/audio/testing/pulse_test_server.h"
#include "platform/clock/clock.h"
#include "platform/desktop/desktop_services.h"
#include "platform/input/input_backend.h"
#include "platform/testing/wait_until.h"

namespace sayl::testing {

AppPlatform makeEndToEndPlatform(AppTestPlatform& testPlatform, const std::string& soundServer,
                                 const std::string& hubBaseURL,
                                 const platform::input::InputDevicePaths& devices) {
  AppPlatform made = testPlatform.make(false);
  made.desktop = platform::desktop::makeDesktopServices();
  made.input = platform::input::makeInputBackend(devices);
  made.audio = connectSoundServer({.server = soundServer});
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

::testing::AssertionResult downloadWithManager(ModelManager& manager, const std::string& model) {
  auto download = platform::async::DetachedTask<void>::start(
      [&manager, model] { return manager.startModelDownload(model); });
  if (!platform::testing::waitUntil([&] { return download.isFinished(); }, "the download")) {
    return ::testing::AssertionFailure() << "the download of " << model << " never ended";
  }
  if (const std::exception_ptr error = errorOf(download)) {
    return ::testing::AssertionFailure() << descriptionOf(error);
  }
  if (!manager.isModelDownloaded(model)) {
    return ::testing::AssertionFailure() << model << " is not downloaded";
  }
  return ::testing::AssertionSuccess();
}

void printCapturedLog(const platform::log::ScopedCaptureSink& log) {
  for (const auto& record : log.records()) {
    std::cerr << record.category << ": " << record.message << "\n";
  }
}

::testing::AssertionResult playInto(platform::audio::testing::PulseTestServer& server,
                                    const std::filesystem::path& file, const std::string& sink) {
  auto played =
      std::async(std::launch::async, [&server, file, sink] { server.playFile(file, sink); });
  const ::testing::AssertionResult ended = platform::testing::waitForFuture(played, "the playback");
  if (ended) played.get();
  return ended;
}

void placeSileroModel(const std::filesystem::path& modelsFolder) {
  namespace fs = std::filesystem;
  const fs::path target = modelsFolder / "silero-vad" / corvane::VadManager::modelFileName;
  fs::create_directories(target);
  fs::copy(corvane::testing::sileroModelFolder(), target,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

std::vector<float> samplesOf(const std::filesystem::path& file) {
  platform::audio::AudioFileReader reader(file);
  auto buffer = platform::audio::PcmBuffer::make(reader.processingFormat(), 4096);
  std::vector<float> samples;
  while (const std::uint32_t frames = reader.read(*buffer)) {
    samples.insert(samples.end(), buffer->channelData(0), buffer->channelData(0) + frames);
  }
  return samples;
}

void writeSamples(const std::filesystem::path& file, const std::vector<float>& samples) {
  platform::audio::AudioFileWriter writer(file, {.sampleRate = kSpeechSampleRate}, true);
  auto buffer = platform::audio::PcmBuffer::make(writer.processingFormat(),
                                                 static_cast<std::uint32_t>(samples.size()));
  std::copy(samples.begin(), samples.end(), buffer->channelData(0));
  buffer->setFrameLength(static_cast<std::uint32_t>(samples.size()));
  writer.write(*buffer);
}

bool writeSpokenSentence(const std::filesystem::path& folder,
                         const std::filesystem::path& sentence) {
  const std::filesystem::path spoken = folder / "spoken.wav";
  const auto run = [](const std::string& command) { return std::system(command.c_str()) == 0; };
  return run("espeak-ng -v en-us -s 150 -w '" + spoken.string() +
             "' 'Please write down this short sentence for me.'") &&
         run("sox '" + spoken.string() + "' -r 16000 -c 1 -b 32 -e floating-point '" +
             sentence.string() + "' pad 1.0 0.5");
}

bool writeTinyModelSpeech(const std::filesystem::path& folder,
                          const std::filesystem::path& speech) {
  const std::filesystem::path sentence = folder / "sentence.wav";
  if (!writeSpokenSentence(folder, sentence)) return false;
  std::vector<float> samples = samplesOf(sentence);
  samples.insert(samples.end(), kSpeechSampleRate / 2, 10.0f);
  samples.insert(samples.end(), kSpeechSampleRate / 2, 0.0f);
  writeSamples(speech, samples);
  return true;
}

}  // namespace sayl::testing
