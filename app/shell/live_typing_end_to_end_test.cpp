// Type as you speak end to end on the application's own service graph with the speech side the
// application ships: the model manager downloads a tiny live model set from a loopback model hub
// into the speech engine's one models folder, then a held hot key on a private X server records
// from a private sound server, the live session's recognizer (built by the production factories)
// hears the audio as it comes, its partial transcripts are typed into a window of another
// process while the key is still held, and the final text lands in the history.
#include <linux/input-event-codes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <regex>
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
#include "engine/asr/nemotron/nemotron_chunk_size.h"
#include "engine/asr/nemotron/testing/multilingual_test_models.h"
#include "engine/asr/nemotron/testing/nemotron_test_models.h"
#include "engine/asr/streaming/testing/unified_test_models.h"
#include "engine/foundation/testing/silero_model_files.h"
#include "engine/foundation/vad_manager.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_registry.h"
#include "engine/models/repo.h"
#include "engine/models/testing/test_files.h"
#include "platform/async/detached_task.h"
#include "platform/audio/audio_file.h"
#include "platform/audio/pulse/pulse_audio_system.h"
#include "platform/audio/testing/pulse_test_server.h"
#include "platform/clock/clock.h"
#include "platform/desktop/desktop_services.h"
#include "platform/desktop/testing/test_window.h"
#include "platform/desktop/testing/x11_test_environment.h"
#include "platform/input/input_backend.h"
#include "platform/log/capture_sink.h"
#include "platform/log/log_record.h"
#include "platform/net/testing/test_hub.h"
#include "platform/testing/temporary_folder.h"
#include "platform/testing/wait_until.h"
#include "platform/text/characters.h"
#include "platform/text/text_case.h"

namespace sayl {
namespace live_typing_end_to_end_test {

namespace fs = std::filesystem;
using platform::audio::testing::PulseTestServer;
using platform::desktop::testing::TestWindow;
using platform::testing::waitUntil;

// A private X server with a session bus (the paste's accessibility fallback looks for one).
const auto* const kEnvironment = platform::desktop::testing::useX11TestEnvironment(true);

// The default hot key, right Alt held alone, by its X key code: xdotool given the name may press
// both sides.
const std::string hotKeyCode = std::to_string(KEY_RIGHTALT + 8);

// A null sink that mixes in 32-bit float, so the recorder hears the samples as they were written.
constexpr const char* floatSink = "floatsink";
constexpr std::uint32_t sampleRate = 16000;
// One encoder frame of the tiny Unified models.
constexpr std::size_t unifiedFrameSamples = 1280;

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

using testing::samplesOf;
using testing::writeSamples;

// Every file of `folder` on the hub under `repo` at revision "main", below `prefix`.
void publishFolder(platform::net::testing::TestHub& hub, corvane::Repo repo, const fs::path& folder,
                   const std::string& prefix = {}) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    hub.addFile(corvane::repoId(repo), "main",
                prefix + entry.path().lexically_relative(folder).generic_string(),
                corvane::testing::readFile(entry.path()));
  }
}

// Tone bursts the tiny Unified models hear: a burst of three frames says "beep", two one-frame
// bursts a frame apart say "boop"; the kinds alternate, with silence between them. The models
// look at one instant of each frame, and where the live stream's frames fall depends on when the
// recording began: where a one-frame burst straddles two frames' instants it reads as a long one,
// and "boop" is lost. So the four words come twice, the second time half a frame later: wherever
// the frames fall, one of the two is heard as "beep boop beep boop".
std::vector<float> unifiedBursts() {
  std::vector<float> audio;
  const auto frames = [&audio](int count, bool sounding) {
    for (std::size_t i = 0; i < count * unifiedFrameSamples; ++i) {
      const double at = static_cast<double>(audio.size()) / sampleRate;
      audio.push_back(
          sounding ? static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000.0 * at)) : 0.0f);
    }
  };
  for (int copy = 0; copy < 2; ++copy) {
    if (copy == 1) audio.insert(audio.end(), unifiedFrameSamples / 2, 0.0f);
    for (int word = 0; word < 4; ++word) {
      frames(6, false);
      if (word % 2 == 0) {
        frames(3, true);
      } else {
        frames(1, true);
        frames(1, false);
        frames(1, true);
      }
    }
  }
  frames(6, false);
  return audio;
}

// Tone bursts of a quarter second, 0.8 s apart, after a quiet half second: the tiny multilingual
// models answer each onset with a pair of words "wA wB" whose numbers follow the stream's frame,
// which the live timing decides.
std::vector<float> multilingualBursts() {
  std::vector<float> audio(static_cast<std::size_t>(3.0 * sampleRate), 0.0f);
  for (int burst = 0; burst < 3; ++burst) {
    const auto first = static_cast<std::size_t>((0.5 + 0.8 * burst) * sampleRate);
    for (std::size_t i = first; i < first + sampleRate / 4; ++i) {
      const double at = static_cast<double>(i) / sampleRate;
      audio[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000.0 * at));
    }
  }
  return audio;
}

// A live engine as the application ships it, with the tiny set the test puts on the hub, what
// the test plays to it after the spoken sentence (which lets the speech gate pass) and a pattern
// of words the kept text holds.
struct LiveEngineCase {
  const char* name;
  const char* model;
  std::function<void(platform::net::testing::TestHub&)> publish;
  std::function<std::vector<float>()> heard;
  const char* heldWords;
};

std::string caseName(const ::testing::TestParamInfo<LiveEngineCase>& info) {
  return info.param.name;
}

class LiveTypingEndToEndTest : public ::testing::TestWithParam<LiveEngineCase> {
 protected:
  void SetUp() override {
    if (const char* dataHome = std::getenv("XDG_DATA_HOME")) dataHome_ = dataHome;
    if (!PulseTestServer::available()) GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_TRUE(corvane::testing::sileroModelExists())
        << corvane::testing::sileroModelMissingReason();
    const fs::path spoken = folder_.path() / "spoken.wav";
    const fs::path sentence = folder_.path() / "sentence.wav";
    ASSERT_TRUE(run("espeak-ng -v en-us -s 150 -w '" + spoken.string() +
                    "' 'Please write down this short sentence for me.'") &&
                run("sox '" + spoken.string() + "' -r 16000 -c 1 -b 32 -e floating-point '" +
                    sentence.string() + "' pad 1.0 0.5"))
        << "espeak-ng and sox could not make the test speech";
    // The null sink swallows the first moments of a stream: the speech starts after a second.
    std::vector<float> samples = samplesOf(sentence);
    const std::vector<float> heard = GetParam().heard();
    samples.insert(samples.end(), heard.begin(), heard.end());
    samples.insert(samples.end(), sampleRate, 0.0f);
    audio_ = folder_.path() / "audio.wav";
    writeSamples(audio_, samples);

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
    GetParam().publish(hub_);
    placeSileroModel();

    platform_.defaults.set(ModelManager::selectedModelNameKey, std::string(GetParam().model));
    platform_.defaults.set("typeAsYouSpeakEnabled", true);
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
  // typing live through a listen-only source of its own as the application does, with its
  // folders in the test's folder and the speech side the application ships; only the
  // microphone permission, the appearance and the updater are doubles.
  AppPlatform makePlatform() {
    AppPlatform made =
        testing::makeEndToEndPlatform(platform_, server_->address(), hub_.baseURL() + "/");
    made.liveTypingSource = platform::input::makeListenOnlySource(made.input.roads);
    return made;
  }

  void placeSileroModel() { testing::placeSileroModel(models()); }

  // The download the user starts from the settings, through the model manager.
  void downloadModel() {
    ModelManager& manager = dependencies_->modelManager();
    const std::string model = GetParam().model;
    ASSERT_FALSE(manager.isModelDownloaded(model));
    auto download = platform::async::DetachedTask<void>::start(
        [&manager, model] { return manager.startModelDownload(model); });
    ASSERT_TRUE(waitUntil([&] { return download.isFinished(); }));
    ASSERT_EQ(testing::errorOf(download), nullptr)
        << testing::descriptionOf(testing::errorOf(download));
    ASSERT_TRUE(manager.isModelDownloaded(model));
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

  // Plays the audio into the float sink while this thread serves the application's events.
  void play() { ASSERT_TRUE(testing::playInto(*server_, audio_, floatSink)); }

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
  fs::path audio_;
  std::optional<PulseTestServer> server_;
  std::unique_ptr<AppDependencies> dependencies_;
  std::size_t downloadRequests_ = 0;
  std::optional<std::string> dataHome_;
  bool keyHeld_ = false;
};

TEST_P(LiveTypingEndToEndTest, TypesPartialsWhileTheKeyIsHeldAndKeepsTheFinalText) {
  TestWindow window;

  holdHotKey();
  play();
  // The recognizer's partials reached the window before the dictation ended.
  EXPECT_TRUE(waitUntil([&] { return !window.text().empty(); }));
  const std::string typedLive = window.text();
  releaseHotKey();

  ASSERT_TRUE(waitUntil([&] { return history().size() == 1; }));
  ASSERT_TRUE(waitUntil([&] { return dictationFinished(); }));
  const auto entry = history().front();
  EXPECT_EQ(entry->modelName(), GetParam().model);
  // The history keeps the engine's text, the window its cleaned form (a capital at the start,
  // a space after the last word typed live): what was typed live and what the finish added make
  // up the same words.
  const auto words = [](const std::string& text) {
    return platform::text::foldedCaseAndDiacritics(platform::text::trimmingWhitespace(text));
  };
  const std::string kept = words(entry->text());
  EXPECT_FALSE(kept.empty());
  EXPECT_TRUE(std::regex_search(kept, std::regex(GetParam().heldWords))) << entry->text();
  EXPECT_TRUE(kept.starts_with(words(typedLive))) << entry->text() << " / " << typedLive;
  EXPECT_TRUE(waitUntil([&] { return words(window.text()) == kept; }))
      << window.text() << " / " << entry->text();
  // The engine found the set where the manager had put it: nothing was fetched again.
  EXPECT_EQ(hub_.requests().size(), downloadRequests_);
}

INSTANTIATE_TEST_SUITE_P(
    Engines, LiveTypingEndToEndTest,
    ::testing::Values(LiveEngineCase{"Unified", "parakeet-unified-en-0.6b",
                                     [](platform::net::testing::TestHub& hub) {
                                       publishFolder(hub, corvane::Repo::parakeetUnified,
                                                     corvane::testing::unifiedTestModelFolder());
                                     },
                                     unifiedBursts, "beep boop beep boop"},
                      // The tiny English set emits a token per 80 ms chunk whatever it hears.
                      LiveEngineCase{
                          "Nemotron", "nemotron-streaming-en-0.6b",
                          [](platform::net::testing::TestHub& hub) {
                            publishFolder(
                                hub, corvane::Repo::nemotronStreaming1120,
                                corvane::testing::nemotronTestModelFolder(),
                                corvane::subdirectory(corvane::NemotronChunkSize::ms1120) + "/");
                          },
                          [] { return std::vector<float>(); }, "t0 t2 t4 t6 t0"},
                      // Its language tag never reaches the text: only word pairs do.
                      LiveEngineCase{"NemotronMultilingual", "nemotron-multilingual-0.6b",
                                     [](platform::net::testing::TestHub& hub) {
                                       publishFolder(
                                           hub, corvane::Repo::nemotronMultilingual,
                                           corvane::testing::multilingualTestModelFolder(),
                                           "multilingual/2240ms/");
                                     },
                                     multilingualBursts, "^w[0-9]+ w[0-9]+( w[0-9]+ w[0-9]+)*$"}),
    caseName);

}  // namespace live_typing_end_to_end_test
}  // namespace sayl
