// The hot-key recorder on a private X server, with xdotool as the user's keyboard and the real
// hot-key monitor in capture mode.

#include "app/ui/settings/hotkey_recorder.h"

#include <linux/input-event-codes.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/settings/hot_key_json.h"
#include "app/settings/settings_manager.h"
#include "app/settings/testing/temporary_settings.h"
#include "app/text/hotkey_monitor.h"
#include "platform/clock/clock.h"
#include "platform/desktop/desktop_services.h"
#include "platform/desktop/testing/x11_test_environment.h"
#include "platform/input/input_backend.h"
#include "platform/testing/wait_until.h"

namespace sayl {
namespace hotkey_recorder_x11_test {

using platform::testing::waitUntil;

const auto* const kRecorderEnvironment = platform::desktop::testing::useX11TestEnvironment(true);

// Keys by X key code (evdev + 8), so each names one side.
std::string keycode(int evdev) { return std::to_string(evdev + 8); }
const std::string leftSuper = keycode(KEY_LEFTMETA);
const std::string rightShift = keycode(KEY_RIGHTSHIFT);
const std::string leftCtrl = keycode(KEY_LEFTCTRL);
const std::string leftAlt = keycode(KEY_LEFTALT);
const std::string letterK = keycode(KEY_K);
// A single digit would be read as the digit's key, so Escape goes by its name.
const std::string escape = "Escape";

void recorderPumpFor(std::chrono::milliseconds duration) {
  platform::testing::letEventsRunFor(duration);
}

class HotkeyRecorderX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(input_.roads.listen, platform::input::ListenRoad::xinput2);
    monitor_ = std::make_unique<HotkeyMonitor>(
        settings_.manager(),
        HotkeyMonitor::Platform{*input_.source, *input_.layout, *input_.access, *desktop_.sleepWake,
                                platform::clock::continuousClock(), input_.keyboard.get()});
    monitor_->onDictationEvent = [this](DictationEvent) { ++dictationEvents_; };
    monitor_->startMonitoring();
    ASSERT_TRUE(monitor_->isTapActive());
    recorder_.setSettingsObject(&settings_.manager());
    recorder_.setMonitorObject(monitor_.get());
  }

  void TearDown() override {
    recorder_.setMonitorObject(nullptr);
    monitor_.reset();
  }

  // Runs xdotool's key steps one by one, letting each reach the monitor before the next.
  void press(const std::vector<std::string>& steps) {
    for (const std::string& step : steps) {
      ASSERT_EQ(std::system(("xdotool " + step).c_str()), 0) << step;
      recorderPumpFor(std::chrono::milliseconds(150));
    }
  }

  testing::TemporarySettings settings_;
  platform::input::InputBackend input_ = platform::input::makeInputBackend();
  platform::desktop::DesktopServices desktop_ = platform::desktop::makeDesktopServices();
  std::unique_ptr<HotkeyMonitor> monitor_;
  HotkeyRecorder recorder_;
  int dictationEvents_ = 0;
};

TEST_F(HotkeyRecorderX11Test, RecordsWhatTheKeyboardHolds) {
  using Kind = Modifier::Kind;
  using Side = Modifier::Side;
  const HotKey unchanged = settings_.manager().hotkey();
  const struct {
    const char* name;
    std::vector<std::string> steps;
    HotKey saved;
  } cases[] = {
      {"Super+K",
       {"keydown " + leftSuper, "key " + letterK, "keyup " + leftSuper},
       HotKey{KeyboardKey::k, Modifiers{{Kind::command, Side::either}}}},
      {"right Shift alone",
       {"keydown " + rightShift, "keyup " + rightShift},
       HotKey{std::nullopt, Modifiers{{Kind::shift, Side::right}}}},
      // What was held just before the last release counts.
      {"Ctrl held, Alt added and released first",
       {"keydown " + leftCtrl, "keydown " + leftAlt, "keyup " + leftAlt, "keyup " + leftCtrl},
       HotKey{std::nullopt, Modifiers{{Kind::control, Side::left}}}},
      {"Escape", {"key " + escape}, unchanged},
      {"Ctrl+Escape", {"keydown " + leftCtrl, "key " + escape, "keyup " + leftCtrl}, unchanged},
      {"a bare key", {"key " + letterK}, HotKey{KeyboardKey::k, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings_.manager().setHotkey(unchanged);
    recorder_.startRecording();
    ASSERT_TRUE(monitor_->isCapturingHotkey());
    press(c.steps);
    ASSERT_TRUE(waitUntil([&] { return !recorder_.isRecording(); }));
    EXPECT_EQ(encodeHotKey(settings_.manager().hotkey()), encodeHotKey(c.saved));
    EXPECT_FALSE(monitor_->isCapturingHotkey());
    EXPECT_FALSE(monitor_->onCaptureEvent);
  }
  // Capture kept every key from dictation.
  EXPECT_EQ(dictationEvents_, 0);
}

TEST_F(HotkeyRecorderX11Test, WhileAModifierIsHeldTheRecorderShowsIt) {
  recorder_.startRecording();
  EXPECT_TRUE(recorder_.showsPrompt());
  press({"keydown " + leftSuper});
  ASSERT_TRUE(waitUntil([&] { return !recorder_.showsPrompt(); }));
  EXPECT_EQ(recorder_.sideLabel(), QStringLiteral("Left"));
  EXPECT_EQ(recorder_.keycapSymbols(), QStringList{QStringLiteral("Super")});
  press({"key " + letterK, "keyup " + leftSuper});
  ASSERT_TRUE(waitUntil([&] { return !recorder_.isRecording(); }));
  EXPECT_EQ(recorder_.sideLabel(), QString());
  EXPECT_EQ(recorder_.keycapSymbols(), (QStringList{QStringLiteral("Super"), QStringLiteral("K")}));
}

TEST_F(HotkeyRecorderX11Test, StoppingEndsCaptureAndLaterKeysSaveNothing) {
  const HotKey before = settings_.manager().hotkey();
  recorder_.startRecording();
  press({"keydown " + leftCtrl});
  // Leaving the tab, or a second click.
  recorder_.stopRecording();
  EXPECT_FALSE(monitor_->isCapturingHotkey());
  EXPECT_FALSE(monitor_->onCaptureEvent);
  press({"key " + letterK, "keyup " + leftCtrl});
  EXPECT_EQ(settings_.manager().hotkey(), before);
  EXPECT_FALSE(recorder_.isRecording());
}

}  // namespace hotkey_recorder_x11_test
}  // namespace sayl
