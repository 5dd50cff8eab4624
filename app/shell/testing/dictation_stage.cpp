#include "app/shell/testing/dictation_stage.h"

#include <linux/input-event-codes.h>

#include <cstdlib>
#include <utility>

#include "app/dictation/dictation_coordinator.h"
#include "app/history/history_container.h"
#include "app/history/history_context.h"
#include "app/recording/recording_controller.h"
#include "app/shell/testing/end_to_end_platform.h"
#include "app/text/hotkey_monitor.h"
#include "app/transcription/model_manager.h"
#include "engine/asr/parakeet/testing/parakeet_model_copies.h"
#include "engine/foundation/testing/silero_model_files.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_registry.h"
#include "platform/testing/wait_until.h"

namespace sayl::testing {

using platform::audio::testing::PulseTestServer;
using platform::testing::waitUntil;

namespace {

bool runCommand(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string xdotool(const char* step, const std::vector<std::string>& keys) {
  std::string command = "xdotool";
  for (const std::string& key : keys) command += std::string(" ") + step + " " + key;
  return command;
}

}  // namespace

void loadSpeechSink(PulseTestServer& server) {
  server.loadModule("module-null-sink", {std::string("sink_name=") + kSpeechSink,
                                         "format=float32le", "rate=16000", "channels=1"});
}

std::uint32_t plugSpeechMicrophone(PulseTestServer& server, double roomNoise) {
  const std::uint32_t module = server.loadMicrophone(kSpeechSink, "microphone", roomNoise);
  server.setDefaultSource("microphone");
  return module;
}

DictationStage::DictationStage() {
  std::filesystem::create_directories(folder_ / "home");
  environment_.set("HOME", (folder_ / "home").string());
  environment_.set("XDG_DATA_HOME", (folder_ / "share").string());
  corvane::ModelRegistry::setBaseURL(hub_.baseURL());
  corvane::ModelRegistry::setRevisionOverrides({});
  corvane::DownloadUtils::setOfflineMode(false);
}

DictationStage::~DictationStage() {
  if (!heldKeys_.empty()) releaseKeys();
  // The application goes only once a dictation's work is over: torn down under a paste, it would
  // leave that paste's clipboard and keys to the next test.
  if (dependencies_) {
    EXPECT_TRUE(waitUntil([&] { return workIsOver(); }, "the work the test started to end"));
  }
  if (::testing::Test::HasFailure()) printCapturedLog(log_);
  dependencies_.reset();
  server_.reset();
}

std::optional<std::string> DictationStage::unavailable() {
  if (!PulseTestServer::available()) return "pulseaudio is not installed";
  return std::nullopt;
}

::testing::AssertionResult DictationStage::prepare() {
  if (!corvane::testing::sileroModelExists()) {
    return ::testing::AssertionFailure() << corvane::testing::sileroModelMissingReason();
  }
  placeSileroModel(platform_.corvaneModelsDirectory());
  server_.emplace();
  loadSpeechSink(*server_);
  microphoneModule_ = plugSpeechMicrophone(*server_);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult DictationStage::writeSpeech() {
  if (!writeTinyModelSpeech(folder_.path(), speech())) {
    return ::testing::AssertionFailure() << "espeak-ng and sox could not make the test speech";
  }
  return ::testing::AssertionSuccess();
}

void DictationStage::selectModel(const std::string& model) {
  platform_.defaults.set(ModelManager::selectedModelNameKey, model);
}

void DictationStage::offerDictationModel() {
  corvane::testing::publishParakeetTestModels(hub_, corvane::AsrModelVersion::v2);
  selectModel(dictationModel);
}

AppPlatform DictationStage::makePlatform(const platform::input::InputDevicePaths& devices) {
  return makeEndToEndPlatform(platform_, server_->address(), hub_.baseURL() + "/", devices);
}

::testing::AssertionResult DictationStage::start(AppPlatform made,
                                                 const std::optional<std::string>& download) {
  dependencies_ = std::make_unique<AppDependencies>(std::move(made));
  ModelManager& manager = dependencies_->modelManager();
  if (auto ready = waitUntil([&] { return !manager.isInitializing(); }, "the model manager");
      !ready) {
    return ready;
  }
  if (download) {
    if (manager.isModelDownloaded(*download)) {
      return ::testing::AssertionFailure() << *download << " was there before its download";
    }
    if (auto downloaded = downloadWithManager(manager, *download); !downloaded) return downloaded;
    downloadRequests_ = hub_.requests().size();
  }
  dependencies_->dictationCoordinator().startCoordinator();
  return waitUntil([&] { return dependencies_->hotkeyMonitor().isTapActive(); },
                   "the hot key's listener");
}

::testing::AssertionResult DictationStage::holdKeys(const std::vector<std::string>& keys) {
  DictationCoordinator& coordinator = dependencies_->dictationCoordinator();
  claimsBeforeDictation_ = coordinator.work().lastID();
  coordinator.setLastTranscript(std::nullopt);
  if (!runCommand(xdotool("keydown", keys))) {
    return ::testing::AssertionFailure() << "xdotool could not press the keys";
  }
  heldKeys_ = keys;
  return waitUntil([&] { return dependencies_->recordingController().isRecording(); },
                   "the recording to start");
}

::testing::AssertionResult DictationStage::releaseKeys() {
  const std::vector<std::string> keys(heldKeys_.rbegin(), heldKeys_.rend());
  heldKeys_.clear();
  if (!runCommand(xdotool("keyup", keys))) {
    return ::testing::AssertionFailure() << "xdotool could not let go of the keys";
  }
  return ::testing::AssertionSuccess();
}

std::string DictationStage::hotKeyCode() { return std::to_string(KEY_RIGHTALT + 8); }

::testing::AssertionResult DictationStage::play(const std::filesystem::path& file) {
  return playInto(*server_, file, kSpeechSink);
}

::testing::AssertionResult DictationStage::dictate(const std::filesystem::path& file) {
  if (auto held = holdHotKey(); !held) return held;
  if (auto played = play(file); !played) return played;
  return releaseKeys();
}

std::optional<std::string> DictationStage::waitForTranscript() {
  const DictationCoordinator& coordinator = dependencies_->dictationCoordinator();
  if (!waitUntil(
          [&] { return coordinator.work().lastID() > claimsBeforeDictation_ && workIsOver(); },
          "the dictation's work to end")) {
    return std::nullopt;
  }
  return coordinator.lastTranscript();
}

bool DictationStage::dictationFinished() {
  return dependencies_->dictationCoordinator().work().lastID() > 0 && workIsOver();
}

bool workIsOver(AppDependencies& app) {
  return !app.recordingController().isRecording() &&
         app.dictationCoordinator().work().claims().empty();
}

bool DictationStage::workIsOver() { return testing::workIsOver(*dependencies_); }

std::vector<std::shared_ptr<TranscriptionEntry>> DictationStage::history() {
  return dependencies_->modelContainer().mainContext().fetchAll();
}

}  // namespace sayl::testing
