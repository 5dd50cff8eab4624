#include "platform/input/evdev/evdev_translator.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <vector>

namespace platform::input::evdev {
namespace {

struct KernelEvent {
  std::uint16_t type;
  std::uint16_t code;
  std::int32_t value;
};

struct TranslationCase {
  const char* name;
  std::vector<KernelEvent> before;  // fed first, results ignored
  KernelEvent event;
  bool fromOwnDevice;
  std::optional<InputEvent> expected;
};

InputEvent made(InputEventType type, std::uint32_t keyCode, ModifierFlags flags,
                bool isAutoRepeat = false, bool isSynthetic = false,
                MouseButton button = MouseButton::left) {
  InputEvent event;
  event.type = type;
  event.keyCode = keyCode;
  event.flags = flags;
  event.isAutoRepeat = isAutoRepeat;
  event.isSynthetic = isSynthetic;
  event.button = button;
  return event;
}

class EvdevTranslatorTest : public ::testing::TestWithParam<TranslationCase> {};

TEST_P(EvdevTranslatorTest, TranslatesKernelEvents) {
  const TranslationCase& test = GetParam();
  EvdevTranslator translator;
  for (const KernelEvent& event : test.before) {
    translator.translate(event.type, event.code, event.value, false);
  }
  EXPECT_EQ(
      translator.translate(test.event.type, test.event.code, test.event.value, test.fromOwnDevice),
      test.expected);
}

using enum InputEventType;
using F = ModifierFlag;

INSTANTIATE_TEST_SUITE_P(
    Cases, EvdevTranslatorTest,
    ::testing::Values(
        TranslationCase{"KeyDown", {}, {EV_KEY, KEY_A, 1}, false, made(keyDown, KEY_A, {})},
        TranslationCase{
            "KeyUp", {{EV_KEY, KEY_A, 1}}, {EV_KEY, KEY_A, 0}, false, made(keyUp, KEY_A, {})},
        TranslationCase{"AutoRepeat",
                        {{EV_KEY, KEY_F5, 1}},
                        {EV_KEY, KEY_F5, 2},
                        false,
                        made(keyDown, KEY_F5, {}, true)},
        TranslationCase{"RightAltDown",
                        {},
                        {EV_KEY, KEY_RIGHTALT, 1},
                        false,
                        made(flagsChanged, KEY_RIGHTALT, {F::rightAlt})},
        TranslationCase{"RightAltUp",
                        {{EV_KEY, KEY_RIGHTALT, 1}},
                        {EV_KEY, KEY_RIGHTALT, 0},
                        false,
                        made(flagsChanged, KEY_RIGHTALT, {})},
        TranslationCase{"BothShiftsHeld",
                        {{EV_KEY, KEY_LEFTSHIFT, 1}},
                        {EV_KEY, KEY_RIGHTSHIFT, 1},
                        false,
                        made(flagsChanged, KEY_RIGHTSHIFT, {F::leftShift, F::rightShift})},
        TranslationCase{"KeyWithModifiersHeld",
                        {{EV_KEY, KEY_LEFTMETA, 1}, {EV_KEY, KEY_RIGHTCTRL, 1}},
                        {EV_KEY, KEY_SPACE, 1},
                        false,
                        made(keyDown, KEY_SPACE, {F::leftSuper, F::rightControl})},
        TranslationCase{"CapsLockPressLocks",
                        {},
                        {EV_KEY, KEY_CAPSLOCK, 1},
                        false,
                        made(flagsChanged, KEY_CAPSLOCK, {F::capsLock})},
        TranslationCase{"CapsLockReleaseKeepsTheLock",
                        {{EV_KEY, KEY_CAPSLOCK, 1}},
                        {EV_KEY, KEY_CAPSLOCK, 0},
                        false,
                        made(flagsChanged, KEY_CAPSLOCK, {F::capsLock})},
        TranslationCase{"SecondCapsLockPressUnlocks",
                        {{EV_KEY, KEY_CAPSLOCK, 1}, {EV_KEY, KEY_CAPSLOCK, 0}},
                        {EV_KEY, KEY_CAPSLOCK, 1},
                        false,
                        made(flagsChanged, KEY_CAPSLOCK, {})},
        TranslationCase{
            "FnDown", {}, {EV_KEY, KEY_FN, 1}, false, made(flagsChanged, KEY_FN, {F::fn})},
        TranslationCase{"FnUp",
                        {{EV_KEY, KEY_FN, 1}},
                        {EV_KEY, KEY_FN, 0},
                        false,
                        made(flagsChanged, KEY_FN, {})},
        TranslationCase{"ArrowWithFnHeld",
                        {{EV_KEY, KEY_FN, 1}},
                        {EV_KEY, KEY_RIGHT, 1},
                        false,
                        made(keyDown, KEY_RIGHT, {F::fn})},
        TranslationCase{"ArrowAfterFnReleased",
                        {{EV_KEY, KEY_FN, 1}, {EV_KEY, KEY_FN, 0}},
                        {EV_KEY, KEY_RIGHT, 1},
                        false,
                        made(keyDown, KEY_RIGHT, {})},
        TranslationCase{"OwnDeviceIsSynthetic",
                        {},
                        {EV_KEY, KEY_V, 1},
                        true,
                        made(keyDown, KEY_V, {}, false, true)},
        TranslationCase{"LeftButton",
                        {{EV_KEY, KEY_RIGHTALT, 1}},
                        {EV_KEY, BTN_LEFT, 1},
                        false,
                        made(mouseDown, 0, {F::rightAlt})},
        TranslationCase{"RightButton",
                        {},
                        {EV_KEY, BTN_RIGHT, 1},
                        false,
                        made(mouseDown, 0, {}, false, false, MouseButton::right)},
        TranslationCase{"SideButton",
                        {},
                        {EV_KEY, BTN_SIDE, 1},
                        false,
                        made(mouseDown, 0, {}, false, false, MouseButton::other)},
        TranslationCase{"ButtonRelease", {}, {EV_KEY, BTN_LEFT, 0}, false, std::nullopt},
        TranslationCase{"Joystick", {}, {EV_KEY, BTN_TRIGGER, 1}, false, std::nullopt},
        TranslationCase{"Touch", {}, {EV_KEY, BTN_TOUCH, 1}, false, std::nullopt},
        TranslationCase{"Relative", {}, {EV_REL, REL_X, 5}, false, std::nullopt},
        TranslationCase{"Sync", {}, {EV_SYN, SYN_REPORT, 0}, false, std::nullopt},
        TranslationCase{"OutOfRangeValue", {}, {EV_KEY, KEY_A, 3}, false, std::nullopt}),
    [](const ::testing::TestParamInfo<TranslationCase>& info) {
      return std::string(info.param.name);
    });

TEST(EvdevTranslatorResyncTest, ResynchronisingReplacesTheTrackedState) {
  EvdevTranslator translator;
  translator.translate(EV_KEY, KEY_LEFTCTRL, 1, false);
  // The kernel dropped the release of Control and the presses of right Alt and fn.
  translator.resynchronise({KEY_RIGHTALT, KEY_FN}, true);
  EXPECT_EQ(translator.flags(),
            (ModifierFlags{ModifierFlag::rightAlt, ModifierFlag::fn, ModifierFlag::capsLock}));
  const auto event = translator.translate(EV_KEY, KEY_RIGHTALT, 0, false);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->flags, (ModifierFlags{ModifierFlag::fn, ModifierFlag::capsLock}));
}

}  // namespace
}  // namespace platform::input::evdev
