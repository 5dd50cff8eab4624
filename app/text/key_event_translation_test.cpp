#include "app/text/key_event_translation.h"

#include <linux/input-event-codes.h>

#include <ostream>

#include <gtest/gtest.h>

#include "platform/input/testing/fake_keyboard_layout.h"

namespace sayl {
namespace {

using Kind = Modifier::Kind;
using Side = Modifier::Side;
using platform::input::InputEvent;
using platform::input::InputEventType;
using platform::input::ModifierFlag;
using platform::input::ModifierFlags;

struct FlagsCase {
  const char* name;
  ModifierFlags flags;
  Modifiers modifiers;

  friend void PrintTo(const FlagsCase& c, std::ostream* out) { *out << c.name; }
};

class ModifiersFromEventFlagsTest : public ::testing::TestWithParam<FlagsCase> {};

TEST_P(ModifiersFromEventFlagsTest, EachFlagIsAModifierOnItsSide) {
  EXPECT_EQ(modifiersFromEventFlags(GetParam().flags), GetParam().modifiers);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModifiersFromEventFlagsTest,
    ::testing::Values(
        FlagsCase{"None", {}, {}},
        FlagsCase{"RightAltIsRightOption", {ModifierFlag::rightAlt}, {{Kind::option, Side::right}}},
        FlagsCase{"SuperIsCommand", {ModifierFlag::leftSuper}, {{Kind::command, Side::left}}},
        FlagsCase{
            "ControlOnTheRight", {ModifierFlag::rightControl}, {{Kind::control, Side::right}}},
        FlagsCase{"BothShiftsAreTwoMembers",
                  {ModifierFlag::leftShift, ModifierFlag::rightShift},
                  {{Kind::shift, Side::left}, {Kind::shift, Side::right}}},
        FlagsCase{"FnHasNoSide", {ModifierFlag::fn}, {{Kind::fn, Side::either}}},
        FlagsCase{"CapsLockIsNoModifier",
                  {ModifierFlag::capsLock, ModifierFlag::leftShift},
                  {{Kind::shift, Side::left}}}),
    [](const ::testing::TestParamInfo<FlagsCase>& info) { return info.param.name; });

TEST(EventFlagsForModifiersTest, EitherSideGrabsAsTheLeftKey) {
  EXPECT_EQ(eventFlagsForModifiers({{Kind::option, Side::either}, {Kind::command, Side::right}}),
            (ModifierFlags{ModifierFlag::leftAlt, ModifierFlag::rightSuper}));
  EXPECT_EQ(eventFlagsForModifiers({{Kind::fn, Side::either}}), ModifierFlags{});
}

TEST(KeyEventFromInputEventTest, OnlyKeyDownsCarryTheirKey) {
  platform::input::testing::FakeKeyboardLayout layout;
  const ModifierFlags held{ModifierFlag::leftControl};
  const Modifiers control{{Kind::control, Side::left}};

  InputEvent event{InputEventType::keyDown, KEY_A, held};
  EXPECT_EQ(keyEventFromInputEvent(event, layout, false), (KeyEvent{KeyboardKey::a, control}));
  event.isAutoRepeat = true;
  EXPECT_EQ(keyEventFromInputEvent(event, layout, false), (KeyEvent{KeyboardKey::a, control}));
  event.type = InputEventType::keyUp;
  EXPECT_EQ(keyEventFromInputEvent(event, layout, false), (KeyEvent{std::nullopt, control}));
  event = InputEvent{InputEventType::flagsChanged, KEY_LEFTCTRL, held};
  EXPECT_EQ(keyEventFromInputEvent(event, layout, false), (KeyEvent{std::nullopt, control}));
  event = InputEvent{InputEventType::keyDown, KEY_F21, {}};
  EXPECT_EQ(keyEventFromInputEvent(event, layout, false), KeyEvent{});
}

struct FnCase {
  const char* name;
  InputEvent event;
  bool fnHeld;
  KeyEvent expected;

  friend void PrintTo(const FnCase& c, std::ostream* out) { *out << c.name; }
};

class FnKeyTranslationTest : public ::testing::TestWithParam<FnCase> {};

TEST_P(FnKeyTranslationTest, FnCountsOnlyWhileTheFnKeyIsHeld) {
  platform::input::testing::FakeKeyboardLayout layout;
  EXPECT_EQ(keyEventFromInputEvent(GetParam().event, layout, GetParam().fnHeld),
            GetParam().expected);
}

const Modifiers fn{{Kind::fn, Side::either}};

INSTANTIATE_TEST_SUITE_P(
    Cases, FnKeyTranslationTest,
    ::testing::Values(
        FnCase{"FnAlone",
               {InputEventType::flagsChanged, KEY_FN, {ModifierFlag::fn}},
               true,
               {std::nullopt, fn}},
        FnCase{"ArrowWithFnHeld",
               {InputEventType::keyDown, KEY_RIGHT, {ModifierFlag::fn}},
               true,
               {KeyboardKey::rightArrow, fn}},
        FnCase{"ArrowWithTheFlagButNoFnKeyDown",
               {InputEventType::keyDown, KEY_RIGHT, {ModifierFlag::fn}},
               false,
               {KeyboardKey::rightArrow, {}}},
        FnCase{"ArrowWithoutFn",
               {InputEventType::keyDown, KEY_RIGHT, {}},
               false,
               {KeyboardKey::rightArrow, {}}},
        FnCase{"FnWithControl",
               {InputEventType::keyDown, KEY_F5, {ModifierFlag::fn, ModifierFlag::leftControl}},
               true,
               {KeyboardKey::f5, {{Kind::fn, Side::either}, {Kind::control, Side::left}}}}),
    [](const ::testing::TestParamInfo<FnCase>& info) { return info.param.name; });

}  // namespace
}  // namespace sayl
