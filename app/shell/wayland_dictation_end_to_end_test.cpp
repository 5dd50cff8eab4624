// A dictation in a Wayland session, end to end on the application's own service graph: sway with
// XWayland started by the test, the desktop and input layers the application makes there (the
// windows and the clipboard through XWayland, keys through the compositor's virtual keyboard,
// the input devices shown to it being none, whatever the machine has), a private sound server into
// which espeak-ng speaks, the real Silero model and the tiny Parakeet set from a loopback hub. The
// transcript is pasted into a Wayland-native terminal with its default keys, which the
// compositor's list of windows lets the paste know, and the user's clipboard, as a Wayland
// application left it, comes back. The hot key comes from a stand-in of the kernel's devices, the
// one road that sees it in a Wayland window.
#include <linux/input-event-codes.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/common/testing/finished_task.h"
#include "app/dictation/dictation_coordinator.h"
#include "app/history/history_container.h"
#include "app/history/history_context.h"
#include "app/recording/recording_controller.h"
#include "app/shell/app_dependencies.h"
#include "app/shell/testing/app_dependencies_platform.h"
#include "app/shell/testing/end_to_end_platform.h"
#include "app/text/hotkey_monitor.h"
#include "app/transcription/model_manager.h"
#include "engine/asr/parakeet/testing/parakeet_model_copies.h"
#include "engine/foundation/testing/silero_model_files.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_registry.h"
#include "platform/async/detached_task.h"
#include "platform/audio/testing/pulse_test_server.h"
#include "platform/desktop/testing/child_process.h"
#include "platform/desktop/testing/foot_terminal.h"
#include "platform/desktop/testing/sway_session.h"
#include "platform/desktop/testing/wayland_test_environment.h"
#include "platform/input/testing/fake_key_event_source.h"
#include "platform/log/capture_sink.h"
#include "platform/log/log_record.h"
#include "platform/net/testing/test_hub.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/temporary_folder.h"
#include "platform/testing/wait_until.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;
using platform::audio::testing::PulseTestServer;
using platform::desktop::testing::ChildProcess;
using platform::desktop::testing::FootTerminal;
using platform::desktop::testing::WaylandTestEnvironment;
using platform::input::InputEvent;
using platform::input::InputEventType;
using platform::input::ModifierFlag;
using platform::testing::waitUntil;

// A session bus, for the paste's accessibility fallback.
const auto* const kEnvironment = platform::desktop::testing::useWaylandTestEnvironment(true);

constexpr const char* dictationModel = "parakeet-tdt-0.6b-v2";
constexpr const char* usersClipboard = "what the user had copied";

class WaylandDictationEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (WaylandTestEnvironment::session() == nullptr)
      GTEST_SKIP()
          << "no Wayland session (sway is not installed, or it did not come up: see above)";
    if (!PulseTestServer::available()) GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_TRUE(corvane::testing::sileroModelExists())
        << corvane::testing::sileroModelMissingReason();
    speech_ = folder_ / "speech.wav";
    ASSERT_TRUE(testing::writeTinyModelSpeech(folder_.path(), speech_))
        << "espeak-ng and sox could not make the test speech";

    server_.emplace();
    server_->loadModule("module-null-sink",
                        {"sink_name=speechsink", "format=float32le", "rate=16000", "channels=1"});
    server_->loadMicrophone("speechsink", "microphone");
    server_->setDefaultSource("microphone");

    // Whatever would still fall back on the engine's own default lands in the test's folder.
    environment_.set("XDG_DATA_HOME", (folder_ / "share").string());
    corvane::ModelRegistry::setBaseURL(hub_.baseURL());
    corvane::ModelRegistry::setRevisionOverrides({});
    corvane::DownloadUtils::setOfflineMode(false);
    corvane::testing::publishParakeetTestModels(hub_, corvane::AsrModelVersion::v2);
    testing::placeSileroModel(platform_.corvaneModelsDirectory());
    platform_.defaults.set(ModelManager::selectedModelNameKey, std::string(dictationModel));

    AppPlatform made = testing::makeEndToEndPlatform(
        platform_, server_->address(), hub_.baseURL() + "/",
        {.inputFolder = devices_.path().string(), .uinput = (devices_ / "uinput").string()});
    // The kernel's devices would see the hot key in the terminal; the application is shown none,
    // so a stand-in hands the monitor what they would.
    auto devices = std::make_unique<platform::input::testing::FakeKeyEventSource>();
    devices->setCanSwallow(false);
    hotkeySource_ = devices.get();
    made.input.source = std::move(devices);
    dependencies_ = std::make_unique<AppDependencies>(std::move(made));

    ModelManager& manager = dependencies_->modelManager();
    ASSERT_TRUE(waitUntil([&] { return !manager.isInitializing(); }));
    ASSERT_TRUE(testing::downloadWithManager(manager, dictationModel));
    dependencies_->dictationCoordinator().startCoordinator();
    ASSERT_TRUE(waitUntil([&] { return dependencies_->hotkeyMonitor().isTapActive(); }));
  }

  void TearDown() override {
    if (HasFailure()) testing::printCapturedLog(log_);
    dependencies_.reset();
    server_.reset();
  }

  // Right Alt, the default hot key, as the kernel's devices report it.
  void rightAlt(bool down) {
    hotkeySource_->deliver(
        InputEvent{.type = InputEventType::flagsChanged,
                   .keyCode = KEY_RIGHTALT,
                   .flags = down ? platform::input::ModifierFlags{ModifierFlag::rightAlt}
                                 : platform::input::ModifierFlags{}});
  }

  platform::log::ScopedCaptureSink log_;
  platform::testing::TemporaryFolder folder_;
  // The kernel's input devices as the application is shown them: none.
  platform::testing::TemporaryFolder devices_{"sayl-test-devices"};
  testing::AppTestPlatform platform_;
  platform::net::testing::TestHub hub_;
  fs::path speech_;
  std::optional<PulseTestServer> server_;
  platform::input::testing::FakeKeyEventSource* hotkeySource_ = nullptr;
  std::unique_ptr<AppDependencies> dependencies_;
  platform::testing::ScopedEnvironment environment_;
};

TEST_F(WaylandDictationEndToEndTest, TheTranscriptArrivesInAWaylandWindowAndTheClipboardComesBack) {
  EXPECT_EQ(dependencies_->platform().input.roads.type, platform::input::TypeRoad::virtualKeyboard);
  FootTerminal terminal(*WaylandTestEnvironment::session());
  ChildProcess copy({"wl-copy", "--foreground", usersClipboard}, 3);
  ASSERT_TRUE(waitUntil(
      [] { return WaylandTestEnvironment::session()->clipboardText() == usersClipboard; }));

  rightAlt(true);
  ASSERT_TRUE(waitUntil([&] { return dependencies_->recordingController().isRecording(); }));
  ASSERT_TRUE(testing::playInto(*server_, speech_, "speechsink"));
  rightAlt(false);

  const DictationCoordinator& coordinator = dependencies_->dictationCoordinator();
  ASSERT_TRUE(waitUntil([&] { return coordinator.lastTranscript().has_value(); }));
  const std::string transcript = *coordinator.lastTranscript();
  ASSERT_FALSE(transcript.empty());
  EXPECT_TRUE(terminal.waitForText(transcript));
  // The compositor named the terminal in front at the press, and still at the paste.
  EXPECT_FALSE(
      log_.logged("No target window is known on this desktop; pasting into the focused window"));
  // The paste borrowed the clipboard only for its keys.
  EXPECT_TRUE(
      waitUntil([] { return WaylandTestEnvironment::session()->clipboardText() == usersClipboard; },
                "the user's clipboard to come back"));
  EXPECT_TRUE(
      waitUntil([&] { return !dependencies_->modelContainer().mainContext().fetchAll().empty(); },
                "the dictation in the history"));
}

}  // namespace
}  // namespace sayl
