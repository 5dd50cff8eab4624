// From the release of the hot key to the paste, stage by stage, with a speech engine that
// answers at once: what is left is the pipeline's own cost. The stages run the application's
// services: the recorder's drain (its settle wait after the release included; on the test sound
// server double, fed by hand: a real server would add its own latency, not ours), the speech gate
// of the transcription service on the real Silero model, the service's transcription (its Parakeet
// engine a double with a fixed answer), text cleanup, and the paste service (on clipboard, window
// and keyboard doubles: the real ones need a display).
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/audio/audio_recorder.h"
#include "app/common/transcription_language_hint.h"
#include "app/settings/settings_manager.h"
#include "app/text/paste_service.h"
#include "app/text/text_cleanup_manager.h"
#include "app/transcription/engine_transcription_service.h"
#include "app/transcription/testing/fake_speech_engines.h"
#include "app/transcription/vad_manager_speech_detector.h"
#include "engine/foundation/testing/silero_model_files.h"
#include "engine/foundation/vad_manager.h"
#include "platform/async/detached_task.h"
#include "platform/async/testing/virtual_time.h"
#include "platform/audio/audio_file.h"
#include "platform/audio/pcm_buffer.h"
#include "platform/audio/testing/fake_audio_system.h"
#include "platform/clock/clock.h"
#include "platform/desktop/testing/fake_accessibility.h"
#include "platform/desktop/testing/fake_pasteboard.h"
#include "platform/desktop/testing/fake_workspace.h"
#include "platform/input/testing/fake_keyboard_layout.h"
#include "platform/input/testing/fake_synthetic_keyboard.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/temporary_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::async::DetachedTask;
using Seconds = std::chrono::duration<double>;

constexpr const char* engineText = "Um, so I think, uh, we should go.";
constexpr std::uint32_t chunkFrames = 2048;

QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "dictation_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// Runs the main thread's events until the task is done (the service's actor and the detector
// hand their results back through them) and returns its value.
template <typename T>
T finish(DetachedTask<T> task) {
  while (!task.isFinished()) platform::async::testing::settle();
  std::optional<T> value;
  std::exception_ptr error;
  [](DetachedTask<T> finished, std::optional<T>& into,
     std::exception_ptr& failure) -> QCoro::Task<void> {
    try {
      into = co_await finished.value();
    } catch (...) {
      failure = std::current_exception();
    }
  }(task, value, error);
  platform::async::testing::settle();
  if (error) std::rethrow_exception(error);
  return std::move(*value);
}

void finish(DetachedTask<void> task) {
  while (!task.isFinished()) platform::async::testing::settle();
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// What one dictation needs, built once: a speaking microphone, the recorder, the service with
// its detector and model loaded, cleanup and the paste service.
struct Pipeline {
  explicit Pipeline(const fs::path& speech)
      : audio(nullptr),
        recorder({.audio = audio,
                  .defaults = defaults,
                  .clock = platform::clock::continuousClock(),
                  .recordingsFolder = folder.path(),
                  .recordPermission = {},
                  // No scores gathered while recording: the gate's stage times the whole-file
                  // pass, the road a recording takes when those scores are missing.
                  .recordingSamples = {}}),
        service({.engines = engines.engines(),
                 .speechDetector = vadManagerSpeechDetector(),
                 .recordingSpeechScores = nullptr,
                 .defaults = &defaults,
                 .languageHint = &languageHint,
                 .localeLanguage = [] { return std::string("en"); },
                 .corvaneModelsDirectory = folder.path() / "models",
                 .physicalMemory = 16'000'000'000}),
        paste(settings, sayl::PasteService::Platform{
                            .pasteboard = pasteboard,
                            .workspace = workspace,
                            .accessibility = accessibility,
                            .keyboard = keyboard,
                            .layout = layout,
                            .clock = platform::clock::continuousClock(),
                            .workspaceKnowsFocus = false,
                        }) {
    const auto spoken = platform::audio::AudioFileReader::readAll(speech);
    speechFrames = spoken->frameLength();
    microphone = audio.addDevice({.uid = "mic",
                                  .name = "Microphone",
                                  .inputChannels = 1,
                                  .sampleRate = spoken->sampleRate()});
    audio.setDefaultDevice(platform::audio::DeviceScope::input, microphone);
    audio.setSignal(microphone, [spoken](std::uint64_t frame, std::uint32_t) {
      // The utterance, over and over: every recording starts at the device's current frame.
      return spoken->samples(0)[frame % spoken->frameLength()];
    });
    engines.parakeet().transcript = engineText;
    // Warm, as the application keeps it between dictations: the press finds a running capture.
    finish(DetachedTask<void>::start([this] { return recorder.primeCapture(); }));
    finish(DetachedTask<void>::start([this] { return service.loadSpeechDetector(); }));
    finish(DetachedTask<void>::start([this] {
      return service.loadModel(sayl::TranscriptionModel{"parakeet-tdt-0.6b-v2"}, std::nullopt);
    }));
  }

  // The real Silero model where the speech engine looks for it below a models folder.
  sayl::SpeechDetectorFactory vadManagerSpeechDetector() {
    const fs::path base = folder.path() / "vad";
    const fs::path target = base / "Models" / "silero-vad" / corvane::VadManager::modelFileName;
    fs::create_directories(target);
    fs::copy(corvane::testing::sileroModelFolder(), target, fs::copy_options::recursive);
    return sayl::vadManagerSpeechDetectorFactory(base);
  }

  // Records the whole utterance, untimed.
  void record() {
    finish(DetachedTask<fs::path>::start([this] { return recorder.startRecording(false); }));
    for (std::uint32_t delivered = 0; delivered < speechFrames; delivered += chunkFrames) {
      audio.deliver(microphone, chunkFrames);
    }
  }

  platform::testing::TemporaryFolder folder;
  platform::store::UserDefaults defaults{folder.path() / "defaults.json"};
  sayl::TranscriptionLanguageHint languageHint{[] { return std::string("en"); }};
  sayl::SettingsManager settings{defaults};
  platform::audio::testing::FakeAudioSystem audio;
  platform::audio::DeviceId microphone{};
  std::uint32_t speechFrames = 0;
  sayl::AudioRecorder recorder;
  sayl::testing::FakeSpeechEngines engines;
  sayl::EngineTranscriptionService service;
  sayl::TextCleanupManager cleanup{defaults, languageHint};
  platform::desktop::testing::FakePasteboard pasteboard;
  platform::desktop::testing::FakeWorkspace workspace;
  platform::desktop::testing::FakeAccessibility accessibility;
  platform::input::testing::FakeSyntheticKeyboard keyboard;
  platform::input::testing::FakeKeyboardLayout layout;
  sayl::PasteService paste;
};

// One dictation of about three seconds of espeak-ng speech, from the stop to the paste. The
// iteration time is the sum of the stages; each stage's mean is a counter in milliseconds.
void BM_StopToPaste(benchmark::State& state) {
  application();
  if (!corvane::testing::sileroModelExists()) {
    state.SkipWithError(corvane::testing::sileroModelMissingReason().c_str());
    return;
  }
  platform::testing::TemporaryFolder scratch;
  const fs::path speech = scratch.path() / "speech.wav";
  if (!run("espeak-ng -v en-us -s 150 -w '" + speech.string() +
           "' 'Please write down this short sentence for me.'")) {
    state.SkipWithError("espeak-ng could not make the test speech");
    return;
  }
  Pipeline pipeline(speech);

  Seconds drain{}, gate{}, transcription{}, cleanup{}, paste{};
  bool accepted = true;
  for (auto _ : state) {
    pipeline.record();

    auto began = std::chrono::steady_clock::now();
    const auto mark = [&began](Seconds& stage) {
      const auto now = std::chrono::steady_clock::now();
      stage += now - began;
      began = now;
      return now;
    };
    const auto start = began;
    const fs::path file =
        finish(DetachedTask<fs::path>::start([&] { return pipeline.recorder.stopRecording(); }));
    mark(drain);
    const auto detection = finish(DetachedTask<std::optional<sayl::SpeechDetection>>::start(
        [&] { return pipeline.service.detectSpeech(file, std::nullopt); }));
    mark(gate);
    const auto result = finish(DetachedTask<sayl::TranscriptionResult>::start(
        [&] { return pipeline.service.transcribeFile(file, {}); }));
    mark(transcription);
    const std::string cleaned = pipeline.cleanup.cleanTranscript(result.text, result.language);
    mark(cleanup);
    const bool pasted = finish(DetachedTask<sayl::PasteOutcome>::start([&] {
                          return pipeline.paste.pasteTranscript(cleaned, std::nullopt);
                        })) == sayl::PasteOutcome::pasted;
    const auto end = mark(paste);
    state.SetIterationTime(Seconds(end - start).count());

    accepted = accepted && detection.has_value() && pasted;
    fs::remove(file);
  }
  if (!accepted) state.SkipWithError("the gate found no speech detector or the paste failed");

  const auto perIteration = [](Seconds spent) {
    return benchmark::Counter(spent.count() * 1000, benchmark::Counter::kAvgIterations);
  };
  state.counters["drain_ms"] = perIteration(drain);
  state.counters["gate_ms"] = perIteration(gate);
  state.counters["transcription_ms"] = perIteration(transcription);
  state.counters["cleanup_ms"] = perIteration(cleanup);
  state.counters["paste_ms"] = perIteration(paste);
}
BENCHMARK(BM_StopToPaste)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
