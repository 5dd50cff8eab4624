// The hot-key recorder with the real hot-key monitor in capture mode, over a key source that
// reads the kernel's devices, where a keyboard may report the fn key.

#include "app/ui/settings/hotkey_recorder.h"

#include <linux/input-event-codes.h>

#include <vector>

#include <gtest/gtest.h>

#include "app/settings/hot_key_json.h"
#include "app/settings/testing/temporary_settings.h"
#include "app/text/hotkey_monitor.h"
#include "platform/clock/virtual_clock.h"
#include "platform/desktop/testing/fake_sleep_wake_notifier.h"
#include "platform/input/testing/fake_input_access_probe.h"
#include "platform/input/testing/fake_key_event_source.h"
#include "platform/input/testing/fake_keyboard_layout.h"

namespace sayl {
namespace hotkey_recorder_test {

using Kind = Modifier::Kind;
using Side = Modifier::Side;
using platform::input::InputEvent;
using platform::input::InputEventType;
using platform::input::ModifierFlag;
using platform::input::ModifierFlags;

InputEvent flagsChanged(std::uint32_t code, ModifierFlags held) {
  return {InputEventType::flagsChanged, code, held};
}
InputEvent keyDown(std::uint32_t code, ModifierFlags held) {
  return {InputEventType::keyDown, code, held};
}
InputEvent keyUp(std::uint32_t code, ModifierFlags held) {
  return {InputEventType::keyUp, code, held};
}

class HotkeyRecorderFnKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source_.setCanSwallow(false);
    source_.setFnKeyReach(platform::input::FnKeyReach::reported);
    monitor_ = std::make_unique<HotkeyMonitor>(
        settings_.manager(),
        HotkeyMonitor::Platform{source_, layout_, access_, sleepWake_, clock_});
    monitor_->startMonitoring();
    recorder_.setSettingsObject(&settings_.manager());
    recorder_.setMonitorObject(monitor_.get());
  }

  void TearDown() override {
    recorder_.setMonitorObject(nullptr);
    monitor_.reset();
  }

  testing::TemporarySettings settings_;
  platform::input::testing::FakeKeyEventSource source_;
  platform::input::testing::FakeKeyboardLayout layout_;
  platform::input::testing::FakeInputAccessProbe access_;
  platform::desktop::testing::FakeSleepWakeNotifier sleepWake_;
  platform::clock::VirtualClock clock_;
  std::unique_ptr<HotkeyMonitor> monitor_;
  HotkeyRecorder recorder_;
};

TEST_F(HotkeyRecorderFnKeyTest, RecordsAHotKeyThatNeedsFn) {
  const ModifierFlags fn{ModifierFlag::fn};
  const ModifierFlags fnControl{ModifierFlag::fn, ModifierFlag::leftControl};
  const struct {
    const char* name;
    std::vector<InputEvent> events;
    HotKey saved;
  } cases[] = {
      {"fn alone",
       {flagsChanged(KEY_FN, fn), flagsChanged(KEY_FN, {})},
       HotKey{std::nullopt, Modifiers{{Kind::fn, Side::either}}}},
      {"fn and F5",
       {flagsChanged(KEY_FN, fn), keyDown(KEY_F5, fn), keyUp(KEY_F5, fn), flagsChanged(KEY_FN, {})},
       HotKey{KeyboardKey::f5, Modifiers{{Kind::fn, Side::either}}}},
      {"Ctrl, fn and the left arrow",
       {flagsChanged(KEY_LEFTCTRL, {ModifierFlag::leftControl}), flagsChanged(KEY_FN, fnControl),
        keyDown(KEY_LEFT, fnControl)},
       HotKey{KeyboardKey::leftArrow,
              Modifiers{{Kind::control, Side::either}, {Kind::fn, Side::either}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings_.manager().setHotkey(HotKey::defaultHotKey());
    recorder_.startRecording();
    for (const InputEvent& event : c.events) source_.deliver(event);
    EXPECT_FALSE(recorder_.isRecording());
    EXPECT_EQ(encodeHotKey(settings_.manager().hotkey()), encodeHotKey(c.saved));
    EXPECT_EQ(monitor_->hotkeyUnavailableReason(), std::nullopt);
  }
}

TEST_F(HotkeyRecorderFnKeyTest, WhileFnIsHeldTheRecorderShowsIt) {
  recorder_.startRecording();
  source_.deliver(flagsChanged(KEY_FN, {ModifierFlag::fn}));
  EXPECT_TRUE(recorder_.isRecording());
  EXPECT_EQ(recorder_.keycapSymbols(), QStringList{QStringLiteral("Fn")});
  EXPECT_EQ(recorder_.sideLabel(), QString());
}

}  // namespace hotkey_recorder_test
}  // namespace sayl
