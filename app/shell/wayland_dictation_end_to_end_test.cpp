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

#include <memory>
#include <optional>
#include <string>

#include "app/recording/recording_controller.h"
#include "app/shell/app_dependencies.h"
#include "app/shell/testing/dictation_stage.h"
#include "app/shell/testing/program_ending.h"
#include "platform/desktop/testing/child_process.h"
#include "platform/desktop/testing/foot_terminal.h"
#include "platform/desktop/testing/sway_session.h"
#include "platform/desktop/testing/wayland_test_environment.h"
#include "platform/input/testing/fake_key_event_source.h"
#include "platform/testing/temporary_folder.h"
#include "platform/testing/wait_until.h"

namespace sayl {
namespace {

using platform::desktop::testing::ChildProcess;
using platform::desktop::testing::FootTerminal;
using platform::desktop::testing::WaylandTestEnvironment;
using platform::input::InputEvent;
using platform::input::InputEventType;
using platform::input::ModifierFlag;
using platform::testing::waitUntil;

// A session bus, for the paste's accessibility fallback.
const auto* const kEnvironment = platform::desktop::testing::useWaylandTestEnvironment(true);

constexpr const char* usersClipboard = "what the user had copied";

class WaylandDictationEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (WaylandTestEnvironment::session() == nullptr)
      GTEST_SKIP()
          << "no Wayland session (sway is not installed, or it did not come up: see above)";
    if (const auto missing = testing::DictationStage::unavailable()) GTEST_SKIP() << *missing;
    ASSERT_TRUE(stage_.prepare());
    ASSERT_TRUE(stage_.writeSpeech());
    stage_.offerDictationModel();

    AppPlatform made = stage_.makePlatform(
        {.inputFolder = devices_.path().string(), .uinput = (devices_ / "uinput").string()});
    // The kernel's devices would see the hot key in the terminal; the application is shown none,
    // so a stand-in hands the monitor what they would.
    auto devices = std::make_unique<platform::input::testing::FakeKeyEventSource>();
    devices->setCanSwallow(false);
    hotkeySource_ = devices.get();
    made.input.source = std::move(devices);
    ASSERT_TRUE(stage_.start(std::move(made), testing::DictationStage::dictationModel));
  }

  // Right Alt, the default hot key, as the kernel's devices report it.
  void rightAlt(bool down) {
    hotkeySource_->deliver(
        InputEvent{.type = InputEventType::flagsChanged,
                   .keyCode = KEY_RIGHTALT,
                   .flags = down ? platform::input::ModifierFlags{ModifierFlag::rightAlt}
                                 : platform::input::ModifierFlags{}});
  }

  // The kernel's input devices as the application is shown them: none.
  platform::testing::TemporaryFolder devices_{"sayl-test-devices"};
  platform::input::testing::FakeKeyEventSource* hotkeySource_ = nullptr;
  testing::DictationStage stage_;
};

TEST_F(WaylandDictationEndToEndTest, TheTranscriptArrivesInAWaylandWindowAndTheClipboardComesBack) {
  EXPECT_EQ(stage_.app().platform().input.roads.type, platform::input::TypeRoad::virtualKeyboard);
  FootTerminal terminal(*WaylandTestEnvironment::session());
  ChildProcess copy({"wl-copy", "--foreground", usersClipboard}, 3);
  ASSERT_TRUE(waitUntil(
      [] { return WaylandTestEnvironment::session()->clipboardText() == usersClipboard; }));

  rightAlt(true);
  ASSERT_TRUE(waitUntil([&] { return stage_.app().recordingController().isRecording(); }));
  ASSERT_TRUE(stage_.play(stage_.speech()));
  rightAlt(false);

  const std::optional<std::string> transcript = stage_.waitForTranscript();
  ASSERT_TRUE(transcript.has_value());
  ASSERT_FALSE(transcript->empty());
  EXPECT_TRUE(terminal.waitForText(*transcript));
  // The compositor named the terminal in front at the press, and still at the paste.
  EXPECT_FALSE(stage_.log().logged(
      "No target window is known on this desktop; pasting into the focused window"));
  // The paste borrowed the clipboard only for its keys.
  EXPECT_TRUE(
      waitUntil([] { return WaylandTestEnvironment::session()->clipboardText() == usersClipboard; },
                "the user's clipboard to come back"));
  EXPECT_TRUE(waitUntil([&] { return !stage_.history().empty(); }, "the dictation in the history"));
}

class WaylandStageEndingTest : public ::testing::TestWithParam<testing::ProgramEnding> {};

// However its test program ends, nothing of its Wayland session outlives it: sway, which runs as
// another user where the test runs as root, its XWayland, the session bus, the sound server and
// its streams, and the terminal.
TEST_P(WaylandStageEndingTest, NothingOfTheSessionOutlivesItsProgram) {
  if (WaylandTestEnvironment::session() == nullptr) {
    GTEST_SKIP() << "no Wayland session (sway is not installed, or it did not come up: see above)";
  }
  if (const auto missing = testing::DictationStage::unavailable()) GTEST_SKIP() << *missing;
  testing::expectNothingOutlivesTheProgram(GetParam(), [](const auto& standUntilEnded) {
    const platform::testing::TemporaryFolder devices{"sayl-test-devices"};
    testing::DictationStage stage;
    ASSERT_TRUE(stage.prepare());
    stage.offerDictationModel();
    ASSERT_TRUE(stage.start(stage.makePlatform({.inputFolder = devices.path().string(),
                                                .uinput = (devices / "uinput").string()}),
                            testing::DictationStage::dictationModel));
    FootTerminal terminal(*WaylandTestEnvironment::session());
    standUntilEnded();
  });
}

INSTANTIATE_TEST_SUITE_P(Endings, WaylandStageEndingTest,
                         ::testing::ValuesIn(testing::kProgramEndings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sayl
