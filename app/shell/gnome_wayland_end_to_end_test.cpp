// Dictations in GNOME's Wayland session, end to end on the application's own service graph:
// mutter, headless with XWayland, started by the test, which offers neither a virtual keyboard
// nor data control, so on this machine (no /dev/input, no /dev/uinput) the hot key is heard and
// the keys are sent through XWayland alone. A private sound server into which espeak-ng speaks,
// the real Silero model and the tiny Parakeet set from a loopback hub. An X11 terminal gets its
// transcript by Shift+Insert; a dictation that ends with a Wayland-native window in front leaves
// its transcript on the clipboard and tells the user so.
#include <linux/input-event-codes.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/dictation_failure.h"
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
#include "platform/audio/testing/pulse_test_server.h"
#include "platform/desktop/pasteboard.h"
#include "platform/desktop/testing/child_process.h"
#include "platform/desktop/testing/mutter_session.h"
#include "platform/desktop/testing/mutter_test_environment.h"
#include "platform/desktop/testing/raw_terminal_capture.h"
#include "platform/desktop/testing/xterm_terminal.h"
#include "platform/log/capture_sink.h"
#include "platform/log/log_record.h"
#include "platform/net/testing/test_hub.h"
#include "platform/testing/temporary_folder.h"
#include "platform/testing/wait_until.h"

// After the Qt headers, which its macros (Bool, Status) break.
#include <X11/Xlib.h>

namespace sayl {
namespace {

namespace fs = std::filesystem;
using platform::audio::testing::PulseTestServer;
using platform::desktop::testing::ChildProcess;
using platform::desktop::testing::MutterSession;
using platform::desktop::testing::MutterTestEnvironment;
using platform::desktop::testing::RawTerminalCapture;
using platform::desktop::testing::XTermTerminal;
using platform::testing::waitUntil;

const auto* const kEnvironment = platform::desktop::testing::useMutterTestEnvironment(true);

constexpr const char* dictationModel = "parakeet-tdt-0.6b-v2";
// The default hot key by its X key code, as XWayland hears it while an X11 window has the focus.
const std::string hotKeyCode = std::to_string(KEY_RIGHTALT + 8);

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// XWayland's active window: the X11 window with the focus, or none while a Wayland one has it.
unsigned long activeX11Window() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 0;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  unsigned long active = 0;
  if (XGetWindowProperty(display, DefaultRootWindow(display),
                         XInternAtom(display, "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                         AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    if (format == 32 && count == 1) active = *reinterpret_cast<unsigned long*>(data);
    XFree(data);
  }
  XCloseDisplay(display);
  return active;
}

// A Wayland-native window: the foot terminal with foot's defaults, which mutter gives the focus
// when it maps.
class WaylandTerminal {
 public:
  WaylandTerminal() {
    const std::string config = (folder_.path() / "foot.ini").string();
    std::ofstream{config};
    std::vector<std::string> arguments{"foot", "--config", config};
    for (std::string& argument : capture_.shellCommand()) arguments.push_back(std::move(argument));
    process_ = std::make_unique<ChildProcess>(std::move(arguments), 3);
    if (process_->readLine() != "ready") throw std::runtime_error("foot did not come up");
  }

 private:
  RawTerminalCapture capture_;
  platform::testing::TemporaryFolder folder_{"sayl-test-foot"};
  std::unique_ptr<ChildProcess> process_;
};

class GnomeWaylandEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (MutterTestEnvironment::session() == nullptr) {
      if (!MutterSession::available()) GTEST_SKIP() << MutterTestEnvironment::failure();
      FAIL() << MutterTestEnvironment::failure();
    }
    if (!PulseTestServer::available()) GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_TRUE(corvane::testing::sileroModelExists())
        << corvane::testing::sileroModelMissingReason();
    speech_ = folder_.path() / "speech.wav";
    ASSERT_TRUE(testing::writeTinyModelSpeech(folder_.path(), speech_));
    server_.emplace();
    server_->loadModule("module-null-sink",
                        {"sink_name=speechsink", "format=float32le", "rate=16000", "channels=1"});
    server_->loadMicrophone("speechsink", "microphone");
    server_->setDefaultSource("microphone");

    if (const char* dataHome = std::getenv("XDG_DATA_HOME")) dataHome_ = dataHome;
    ::setenv("XDG_DATA_HOME", (folder_.path() / "share").c_str(), 1);
    corvane::ModelRegistry::setBaseURL(hub_.baseURL());
    corvane::ModelRegistry::setRevisionOverrides({});
    corvane::DownloadUtils::setOfflineMode(false);
    corvane::testing::publishParakeetTestModels(hub_, corvane::AsrModelVersion::v2);
    testing::placeSileroModel(platform_.corvaneModelsDirectory());

    platform_.defaults.set(ModelManager::selectedModelNameKey, std::string(dictationModel));
    dependencies_ = std::make_unique<AppDependencies>(
        testing::makeEndToEndPlatform(platform_, server_->address(), hub_.baseURL() + "/"));
    ASSERT_TRUE(waitUntil([&] { return !dependencies_->modelManager().isInitializing(); }));
    ASSERT_TRUE(testing::downloadWithManager(dependencies_->modelManager(), dictationModel));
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

  void holdHotKey() {
    ASSERT_TRUE(run("xdotool keydown " + hotKeyCode));
    keyHeld_ = true;
    ASSERT_TRUE(waitUntil([&] { return dependencies_->recordingController().isRecording(); },
                          "the recording to start"));
  }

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
  platform::net::testing::TestHub hub_;
  fs::path speech_;
  std::optional<PulseTestServer> server_;
  std::unique_ptr<AppDependencies> dependencies_;
  std::optional<std::string> dataHome_;
  bool keyHeld_ = false;
};

TEST_F(GnomeWaylandEndToEndTest, AnXTermGetsTheTranscriptByShiftInsert) {
  EXPECT_TRUE(dependencies_->platform().input.roads.typesInX11WindowsOnly());
  XTermTerminal terminal;
  holdHotKey();
  ASSERT_TRUE(testing::playInto(*server_, speech_, "speechsink"));
  ASSERT_TRUE(run("xdotool keyup " + hotKeyCode));
  keyHeld_ = false;

  const DictationCoordinator& coordinator = dependencies_->dictationCoordinator();
  ASSERT_TRUE(waitUntil([&] { return coordinator.lastTranscript().has_value(); }));
  ASSERT_FALSE(coordinator.lastTranscript()->empty());
  EXPECT_TRUE(terminal.waitForText(*coordinator.lastTranscript()));
}

// The hold began in an X11 terminal, which then went away, leaving a Wayland window in front:
// its release can no longer be heard, so the dictation ends there, and neither the terminal nor
// the Wayland window can take the keys. The transcript waits on the clipboard and the user is
// told so.
TEST_F(GnomeWaylandEndToEndTest, ADictationEndingInAWaylandWindowIsLeftOnTheClipboardAndSaysSo) {
  WaylandTerminal wayland;
  std::optional<XTermTerminal> terminal;
  terminal.emplace();
  ASSERT_TRUE(waitUntil([] { return activeX11Window() != 0; }, "the X11 window's focus"));
  holdHotKey();
  ASSERT_TRUE(testing::playInto(*server_, speech_, "speechsink"));
  terminal.reset();
  ASSERT_TRUE(waitUntil([] { return activeX11Window() == 0; }, "the Wayland window's focus"));

  ASSERT_TRUE(waitUntil([&] { return dictationFinished(); }, "the dictation to end"));
  const DictationCoordinator& coordinator = dependencies_->dictationCoordinator();
  ASSERT_TRUE(coordinator.lastTranscript().has_value());
  const std::string transcript = *coordinator.lastTranscript();
  EXPECT_EQ(coordinator.indicatorStatus(), DictationIndicatorStatus::failed);
  EXPECT_EQ(coordinator.indicatorFailure(), DictationFailure::onClipboard);
  EXPECT_TRUE(
      logged("A Wayland window has the focus, and keys reach only X11 windows here; the transcript "
             "stays on the clipboard for the user to paste"));
  // Not given back a second later: it is the user's to paste.
  platform::testing::letEventsRunFor(std::chrono::milliseconds(1500));
  EXPECT_EQ(dependencies_->platform().desktop.pasteboard->string(), transcript);
}

}  // namespace
}  // namespace sayl
