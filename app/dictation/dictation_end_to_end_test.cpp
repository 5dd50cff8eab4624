// The dictation road end to end on the application's own service graph: a held hot key on a
// private X server, a recording from a private sound server into which espeak-ng speaks, the
// speech gate on the real Silero model, the transcription service (its Parakeet engine a double
// that answers a fixed text), text cleanup, the paste into a window of another process, and the
// entry in the history store on disk.
#include <linux/input-event-codes.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/audio/audio_recorder.h"
#include "app/audio/audio_recorder_control.h"
#include "app/audio/recording_controller.h"
#include "app/dictation/app_dependencies.h"
#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/settings_manager.h"
#include "app/dictation/testing/app_dependencies_platform.h"
#include "app/history/history_container.h"
#include "app/history/history_context.h"
#include "app/history/transcription_entry.h"
#include "app/text/hot_key.h"
#include "app/text/hotkey_monitor.h"
#include "app/text/modifiers.h"
#include "app/transcription/engine_transcription_service.h"
#include "app/transcription/model_manager.h"
#include "app/transcription/testing/fake_speech_engines.h"
#include "app/transcription/vad_manager_speech_detector.h"
#include "engine/foundation/testing/silero_model_files.h"
#include "engine/foundation/vad_manager.h"
#include "platform/audio/pulse/pulse_audio_system.h"
#include "platform/audio/testing/pulse_test_server.h"
#include "platform/clock/clock.h"
#include "platform/desktop/desktop_services.h"
#include "platform/desktop/pasteboard.h"
#include "platform/desktop/testing/fake_microphone_permission.h"
#include "platform/desktop/testing/test_window.h"
#include "platform/desktop/testing/x11_test_environment.h"
#include "platform/input/input_backend.h"
#include "platform/log/capture_sink.h"
#include "platform/log/log_record.h"
#include "platform/testing/temporary_folder.h"
#include "platform/testing/wait_until.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;
using platform::audio::testing::PulseTestServer;
using platform::desktop::testing::TestWindow;
using platform::testing::waitUntil;

// A private X server with a session bus (the paste's accessibility fallback looks for one).
const auto* const kEnvironment = platform::desktop::testing::useX11TestEnvironment(true);

// The default hot key, right Alt held alone, into a window with a menu bar, which opens it on a
// lone Alt press and release unless the hot key is kept from reading as one. By its X key code:
// xdotool given the name may press both sides.
const std::string hotKeyCode = std::to_string(KEY_RIGHTALT + 8);

// Generous, for a busy two-core machine where the X server, the sound server, the window's
// process and the detector compete; every wait ends as soon as its event happens.
constexpr std::chrono::seconds patience{60};

constexpr const char* engineText = "Um, so I think, uh, we should go.";
constexpr const char* cleanedText = "So I think, we should go.";
constexpr const char* dictationModel = "parakeet-tdt-0.6b-v2";
constexpr const char* usersClipboard = "what the user had copied";

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

void pumpFor(std::chrono::milliseconds duration) {
  waitUntil([] { return false; }, duration);
}

class DictationEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PulseTestServer::available()) GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_TRUE(corvane::testing::sileroModelExists())
        << corvane::testing::sileroModelMissingReason();
    // The null sink swallows the first moments of a stream: the speech starts after a second.
    const fs::path spoken = folder_.path() / "spoken.wav";
    speech_ = folder_.path() / "speech.wav";
    ASSERT_TRUE(run("espeak-ng -v en-us -s 150 -w '" + spoken.string() +
                    "' 'Please write down this short sentence for me.'") &&
                run("sox '" + spoken.string() + "' '" + speech_.string() + "' pad 1.0 0.5"))
        << "espeak-ng and sox could not make the test speech";

    server_.emplace();
    // The recorder takes no monitor for a microphone; a source remapped from the sink's
    // monitor is one, and hears whatever plays into the sink.
    server_->loadModule(
        "module-remap-source",
        {std::string("master=") + PulseTestServer::monitorName, "source_name=microphone"});
    server_->setDefaultSource("microphone");

    engines_.parakeet().transcript = engineText;
    platform_.defaults.set(ModelManager::selectedModelNameKey, std::string(dictationModel));
    dependencies_ = std::make_unique<AppDependencies>(makePlatform());

    ASSERT_TRUE(
        waitUntil([&] { return !dependencies_->modelManager().isInitializing(); }, patience));
    dependencies_->dictationCoordinator().startCoordinator();
    ASSERT_TRUE(waitUntil([&] { return dependencies_->hotkeyMonitor().isTapActive(); }, patience));
  }

  void TearDown() override {
    if (HasFailure()) {
      for (const auto& record : log_.records()) {
        std::cerr << record.category << ": " << record.message << "\n";
      }
      for (const auto& call : engines_.calls()) std::cerr << "engine: " << call << "\n";
    }
    if (keyHeld_) run("xdotool keyup " + hotKeyCode);
    dependencies_.reset();
    server_.reset();
  }

  // The application's own platform on this session's X server and the private sound server,
  // with its folders in the test's folder; only the Parakeet engine, the microphone permission
  // (a desktop session asks none), the appearance and the updater are doubles.
  AppPlatform makePlatform() {
    AppPlatform made = platform_.make(false);
    made.desktop = platform::desktop::makeDesktopServices();
    made.input = platform::input::makeInputBackend();
    made.audio = platform::audio::makePulseAudioSystem({.server = server_->address()});
    made.modelEnvironment.hardwareModelIdentifier = "test machine";
    made.modelEnvironment.physicalMemory = 16'000'000'000;
    made.modelEnvironment.parakeetModelsExist = [](const fs::path&, AsrModelVersion) {
      return true;
    };

    platform::audio::AudioSystem& audio = *made.audio;
    platform::store::UserDefaults& defaults = platform_.defaults;
    const fs::path recordings = platform_.temporaryFolder();
    made.makeRecorder = [&audio, &defaults, recordings] {
      return std::make_unique<AudioRecorderControl>(
          std::make_unique<AudioRecorder>(AudioRecorder::Environment{
              .audio = audio,
              .defaults = defaults,
              .clock = platform::clock::continuousClock(),
              .recordingsFolder = recordings,
              .recordPermission = {},
          }));
    };
    made.makeTranscriptionService = [this] {
      return std::make_unique<EngineTranscriptionService>(EngineTranscriptionService::Environment{
          .engines = engines_.engines(),
          .speechDetector = vadManagerSpeechDetectorFactory(sileroModels()),
          .defaults = &platform_.defaults,
          .languageHint = &platform_.languageHint,
          .localeLanguage = [] { return std::string("en"); },
          .corvaneModelsDirectory = platform_.applicationSupport() / "Corvane" / "Models",
          .physicalMemory = 16'000'000'000,
      });
    };
    made.continuousClock = &platform::clock::continuousClock();
    made.suspendingClock = &platform::clock::suspendingClock();
    return made;
  }

  // The real Silero model where the speech engine looks for it below a models folder.
  fs::path sileroModels() {
    const fs::path base = folder_.path() / "vad";
    const fs::path target = base / "Models" / "silero-vad" / corvane::VadManager::modelFileName;
    fs::create_directories(target);
    fs::copy(corvane::testing::sileroModelFolder(), target,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return base;
  }

  void holdHotKey() {
    ASSERT_TRUE(run("xdotool keydown " + hotKeyCode));
    keyHeld_ = true;
    ASSERT_TRUE(
        waitUntil([&] { return dependencies_->recordingController().isRecording(); }, patience));
  }

  void releaseHotKey() {
    ASSERT_TRUE(run("xdotool keyup " + hotKeyCode));
    keyHeld_ = false;
  }

  // Plays `file` into the sink while this thread serves the application's events; the sink
  // reports the end of playback a little late, so the recording ends in silence.
  void play(const fs::path& file) {
    auto played = std::async(std::launch::async, [this, file] { server_->playFile(file); });
    ASSERT_TRUE(waitUntil(
        [&] { return played.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        patience));
    played.get();
  }

  std::vector<std::shared_ptr<TranscriptionEntry>> history() {
    return dependencies_->modelContainer().mainContext().fetchAll();
  }

  // A dictation's work was claimed and every claim is released again.
  bool dictationFinished() {
    const WorkLedger& work = dependencies_->dictationCoordinator().ledger().work();
    return !dependencies_->recordingController().isRecording() && work.lastID() > 0 &&
           work.claims().empty();
  }

  bool logged(const std::string& prefix) const {
    for (const auto& record : log_.records()) {
      if (record.message.starts_with(prefix)) return true;
    }
    return false;
  }

  platform::log::ScopedCaptureSink log_;
  platform::testing::TemporaryFolder folder_;
  testing::AppTestPlatform platform_;
  testing::FakeSpeechEngines engines_;
  fs::path speech_;
  std::optional<PulseTestServer> server_;
  std::unique_ptr<AppDependencies> dependencies_;
  bool keyHeld_ = false;
};

TEST_F(DictationEndToEndTest, HeldHotKeyDictatesSpeechIntoTheWindowAndTheHistory) {
  TestWindow window;
  platform::desktop::Pasteboard& pasteboard = *dependencies_->platform().desktop.pasteboard;
  pasteboard.setString(usersClipboard);

  holdHotKey();
  play(speech_);
  releaseHotKey();

  EXPECT_TRUE(window.waitForText(cleanedText, patience)) << window.text();
  ASSERT_TRUE(waitUntil([&] { return history().size() == 1; }, patience));
  // The paste borrowed the clipboard only for its keys.
  EXPECT_TRUE(waitUntil([&] { return pasteboard.string() == usersClipboard; }, patience))
      << pasteboard.string().value_or("(nothing)");

  const auto entry = history().front();
  EXPECT_EQ(entry->text(), engineText);
  EXPECT_EQ(entry->sourceMode(), "dictation");
  EXPECT_EQ(entry->modelName(), dictationModel);
  // The recording held the whole utterance (espeak-ng speaks it in about three seconds).
  EXPECT_GT(entry->duration(), 3.0);
  EXPECT_TRUE(logged("Speech gate: accepted=true"));
  ASSERT_EQ(engines_.callsStartingWith("parakeet.transcribeFile").size(), 1u);

  // The entry is in the store on disk, where the next launch finds it.
  ASSERT_TRUE(waitUntil([&] { return dictationFinished(); }, patience));
  dependencies_.reset();
  const auto reopened = HistoryContainer::openFile(platform_.applicationSupport());
  const auto stored = reopened->mainContext().fetchAll();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored.front()->text(), engineText);
}

// A hold with nothing said: the real detector finds no speech, so nothing is transcribed,
// pasted or kept in the history.
TEST_F(DictationEndToEndTest, HoldWithoutSpeechIsDroppedByTheSpeechGate) {
  TestWindow window;
  const fs::path silence = folder_.path() / "silence.wav";
  ASSERT_TRUE(run("sox -n -r 22050 -c 1 -b 16 '" + silence.string() + "' trim 0 3"));

  holdHotKey();
  play(silence);
  releaseHotKey();

  ASSERT_TRUE(waitUntil([&] { return dictationFinished(); }, patience));
  EXPECT_TRUE(logged("Speech gate: accepted=false"));
  EXPECT_TRUE(logged("No speech detected"));
  pumpFor(std::chrono::milliseconds(500));
  EXPECT_TRUE(engines_.callsStartingWith("parakeet.transcribeFile").empty());
  EXPECT_TRUE(history().empty());
  EXPECT_EQ(window.text(), "");
}

}  // namespace
}  // namespace sayl
