// The dictation road end to end on the application's own service graph with the speech side the
// application ships: the model manager downloads the tiny Parakeet model set from a loopback model
// hub into the speech engine's one models folder, then a held hot key on a private X server
// records from a private sound server into which espeak-ng speaks, the speech gate runs the real
// Silero model and the production Parakeet engine transcribes from that same folder; text
// cleanup, the paste into a window of another process and the entry in the history store on
// disk follow.
#include <linux/input-event-codes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/audio/audio_recorder.h"
#include "app/common/testing/finished_task.h"
#include "app/dictation/dictation_coordinator.h"
#include "app/history/history_container.h"
#include "app/history/history_context.h"
#include "app/history/transcription_entry.h"
#include "app/recording/audio_recorder_control.h"
#include "app/recording/recording_controller.h"
#include "app/shell/app_dependencies.h"
#include "app/shell/production_speech.h"
#include "app/shell/testing/app_dependencies_platform.h"
#include "app/shell/testing/end_to_end_platform.h"
#include "app/text/hotkey_monitor.h"
#include "app/transcription/model_manager.h"
#include "engine/asr/parakeet/testing/parakeet_model_copies.h"
#include "engine/foundation/testing/silero_model_files.h"
#include "engine/foundation/vad_manager.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_registry.h"
#include "platform/async/detached_task.h"
#include "platform/audio/audio_file.h"
#include "platform/audio/pulse/pulse_audio_system.h"
#include "platform/audio/testing/pulse_test_server.h"
#include "platform/clock/clock.h"
#include "platform/desktop/desktop_services.h"
#include "platform/desktop/pasteboard.h"
#include "platform/desktop/testing/gnome_terminal.h"
#include "platform/desktop/testing/test_window.h"
#include "platform/desktop/testing/window_manager.h"
#include "platform/desktop/testing/x11_test_environment.h"
#include "platform/input/input_backend.h"
#include "platform/log/capture_sink.h"
#include "platform/log/log_record.h"
#include "platform/net/testing/test_hub.h"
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

constexpr const char* dictationModel = "parakeet-tdt-0.6b-v2";
constexpr const char* usersClipboard = "what the user had copied";
// A null sink that mixes in 32-bit float, so samples beyond full scale reach the recorder.
constexpr const char* floatSink = "floatsink";

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

void pumpFor(std::chrono::milliseconds duration) { platform::testing::letEventsRunFor(duration); }

class DictationEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* dataHome = std::getenv("XDG_DATA_HOME")) dataHome_ = dataHome;
    if (!PulseTestServer::available()) GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_TRUE(corvane::testing::sileroModelExists())
        << corvane::testing::sileroModelMissingReason();
    speech_ = folder_.path() / "speech.wav";
    ASSERT_TRUE(testing::writeTinyModelSpeech(folder_.path(), speech_))
        << "espeak-ng and sox could not make the test speech";

    server_.emplace();
    server_->loadModule("module-null-sink", {std::string("sink_name=") + floatSink,
                                             "format=float32le", "rate=16000", "channels=1"});
    server_->loadMicrophone(floatSink, "microphone");
    server_->setDefaultSource("microphone");

    // Whatever would still fall back on the engine's own default lands in the test's folder.
    ::setenv("XDG_DATA_HOME", (folder_.path() / "share").c_str(), 1);
    corvane::ModelRegistry::setBaseURL(hub_.baseURL());
    corvane::ModelRegistry::setRevisionOverrides({});
    corvane::DownloadUtils::setOfflineMode(false);
    corvane::testing::publishParakeetTestModels(hub_, corvane::AsrModelVersion::v2);
    placeSileroModel();

    platform_.defaults.set(ModelManager::selectedModelNameKey, std::string(dictationModel));
    dependencies_ = std::make_unique<AppDependencies>(makePlatform());
    ASSERT_TRUE(waitUntil([&] { return !dependencies_->modelManager().isInitializing(); }));
    downloadModel();
    dependencies_->dictationCoordinator().startCoordinator();
    ASSERT_TRUE(waitUntil([&] { return dependencies_->hotkeyMonitor().isTapActive(); }));
  }

  void TearDown() override {
    if (HasFailure()) testing::printCapturedLog(log_);
    if (keyHeld_) run("xdotool keyup " + hotKeyCode);
    dependencies_.reset();
    server_.reset();
    if (dataHome_) {
      ::setenv("XDG_DATA_HOME", dataHome_->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }

  // The application's own platform on this session's X server and the private sound server,
  // with its folders in the test's folder and the speech side the application ships; only the
  // microphone permission (a desktop session asks none), the appearance and the updater are
  // doubles.
  AppPlatform makePlatform() {
    AppPlatform made =
        testing::makeEndToEndPlatform(platform_, server_->address(), hub_.baseURL() + "/");
    return made;
  }

  void placeSileroModel() { testing::placeSileroModel(models()); }

  // The download the user starts from the settings, through the model manager.
  void downloadModel() {
    ModelManager& manager = dependencies_->modelManager();
    ASSERT_FALSE(manager.isModelDownloaded(dictationModel));
    ASSERT_TRUE(testing::downloadWithManager(manager, dictationModel));
    downloadRequests_ = hub_.requests().size();
  }

  fs::path models() const { return platform_.corvaneModelsDirectory(); }

  void holdHotKey() {
    ASSERT_TRUE(run("xdotool keydown " + hotKeyCode));
    keyHeld_ = true;
    ASSERT_TRUE(waitUntil([&] { return dependencies_->recordingController().isRecording(); }));
  }

  void releaseHotKey() {
    ASSERT_TRUE(run("xdotool keyup " + hotKeyCode));
    keyHeld_ = false;
  }

  // Plays `file` into the float sink while this thread serves the application's events; the
  // sink reports the end of playback a little late, so the recording ends in silence.
  void play(const fs::path& file) { ASSERT_TRUE(testing::playInto(*server_, file, floatSink)); }

  std::vector<std::shared_ptr<TranscriptionEntry>> history() {
    return dependencies_->modelContainer().mainContext().fetchAll();
  }

  // A dictation's work was claimed and every claim is released again.
  bool dictationFinished() {
    const WorkLedger& work = dependencies_->dictationCoordinator().ledger().work();
    return !dependencies_->recordingController().isRecording() && work.lastID() > 0 &&
           work.claims().empty();
  }

  platform::log::ScopedCaptureSink log_;
  platform::testing::TemporaryFolder folder_;
  testing::AppTestPlatform platform_;
  platform::net::testing::TestHub hub_;
  fs::path speech_;
  std::optional<PulseTestServer> server_;
  std::unique_ptr<AppDependencies> dependencies_;
  std::size_t downloadRequests_ = 0;
  std::optional<std::string> dataHome_;
  bool keyHeld_ = false;
};

TEST_F(DictationEndToEndTest, HeldHotKeyDictatesWithTheDownloadedModelIntoTheWindowAndHistory) {
  // The set landed in the one models folder, nowhere in the application's data folder.
  EXPECT_TRUE(fs::exists(models() / dictationModel / "Encoder.mlmodelc" / "model.onnx"));
  EXPECT_FALSE(fs::exists(platform_.applicationSupport() / "Corvane"));
  TestWindow window;
  platform::desktop::Pasteboard& pasteboard = *dependencies_->platform().desktop.pasteboard;
  pasteboard.setString(usersClipboard);

  holdHotKey();
  play(speech_);
  releaseHotKey();

  ASSERT_TRUE(waitUntil([&] { return history().size() == 1; }));
  const auto entry = history().front();
  EXPECT_FALSE(entry->text().empty());
  EXPECT_EQ(entry->sourceMode(), "dictation");
  EXPECT_EQ(entry->modelName(), dictationModel);
  // The recording held the whole utterance (espeak-ng speaks it in about three seconds).
  EXPECT_GT(entry->duration(), 3.0);
  EXPECT_TRUE(log_.loggedStartingWith("Speech gate: accepted=true"));
  EXPECT_TRUE(waitUntil([&] { return !window.text().empty(); }));
  // The paste borrowed the clipboard only for its keys.
  EXPECT_TRUE(waitUntil([&] { return pasteboard.string() == usersClipboard; }))
      << pasteboard.string().value_or("(nothing)");
  // The engine found the set where the manager had put it: nothing was fetched again.
  EXPECT_EQ(hub_.requests().size(), downloadRequests_);

  // The entry is in the store on disk, where the next launch finds it.
  ASSERT_TRUE(waitUntil([&] { return dictationFinished(); }));
  const std::string text = entry->text();
  dependencies_.reset();
  const auto reopened = HistoryContainer::openFile(platform_.applicationSupport());
  const auto stored = reopened->mainContext().fetchAll();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored.front()->text(), text);
}

// GNOME's terminal asks the clipboard's new owner what it offers before it takes its paste key:
// the dictation reaches it all the same, under a window manager as users have it.
TEST_F(DictationEndToEndTest, HeldHotKeyDictatesIntoGnomesTerminal) {
  if (!platform::desktop::testing::GnomeTerminal::available()) {
    GTEST_SKIP() << "gnome-terminal is not installed";
  }
  platform::desktop::testing::WindowManager windowManager;
  platform::desktop::testing::GnomeTerminal terminal;

  holdHotKey();
  play(speech_);
  releaseHotKey();

  const DictationCoordinator& coordinator = dependencies_->dictationCoordinator();
  ASSERT_TRUE(waitUntil([&] { return coordinator.lastTranscript().has_value(); }));
  ASSERT_FALSE(coordinator.lastTranscript()->empty());
  EXPECT_TRUE(terminal.waitForText(*coordinator.lastTranscript()));
}

// A hold with nothing said: the real detector finds no speech, so nothing is transcribed,
// pasted or kept in the history.
TEST_F(DictationEndToEndTest, HoldWithoutSpeechIsDroppedByTheSpeechGate) {
  TestWindow window;
  const fs::path silence = folder_.path() / "silence.wav";
  testing::writeSamples(silence, std::vector<float>(3 * testing::kSpeechSampleRate, 0.0f));

  holdHotKey();
  play(silence);
  releaseHotKey();

  ASSERT_TRUE(waitUntil([&] { return dictationFinished(); }));
  EXPECT_TRUE(log_.loggedStartingWith("Speech gate: accepted=false"));
  EXPECT_TRUE(log_.loggedStartingWith("No speech detected"));
  pumpFor(std::chrono::milliseconds(500));
  EXPECT_TRUE(history().empty());
  EXPECT_EQ(window.text(), "");
}

}  // namespace
}  // namespace sayl
