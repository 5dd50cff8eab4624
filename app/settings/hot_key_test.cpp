#include "app/settings/hot_key.h"

#include <ostream>

#include <gtest/gtest.h>

namespace sayl {
namespace {

using Kind = Modifier::Kind;
using Side = Modifier::Side;

struct DisplayCase {
  const char* name;
  HotKey hotKey;
  const char* expected;

  friend void PrintTo(const DisplayCase& c, std::ostream* out) { *out << c.name; }
};

class HotKeyDisplayTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(HotKeyDisplayTest, ShowsSideAndKeysInThisDesktopsWords) {
  EXPECT_EQ(GetParam().hotKey.displayString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HotKeyDisplayTest,
    ::testing::Values(
        DisplayCase{"Default", HotKey::defaultHotKey(), "Right Alt"},
        DisplayCase{"Empty", HotKey{}, ""},
        DisplayCase{"NamesInDisplayOrder",
                    {KeyboardKey::a, {{Kind::shift, Side::left}, {Kind::command, Side::either}}},
                    "Shift+Super+A"},
        DisplayCase{"LeftPrefixWithAKey",
                    {KeyboardKey::space, {{Kind::option, Side::left}}},
                    "Left Alt+Space"},
        DisplayCase{"RightPrefixWithAKey",
                    {KeyboardKey::f1, {{Kind::control, Side::right}}},
                    "Right Ctrl+F1"},
        DisplayCase{
            "EitherSideHasNoPrefix", {std::nullopt, {{Kind::shift, Side::either}}}, "Shift"},
        DisplayCase{"OneKindOnBothSidesNamesEachSide",
                    {std::nullopt, {{Kind::shift, Side::left}, {Kind::shift, Side::right}}},
                    "Left Shift+Right Shift"},
        DisplayCase{"AllKindsAreEachNamed",
                    {KeyboardKey::k,
                     {{Kind::command, Side::either},
                      {Kind::option, Side::either},
                      {Kind::shift, Side::either},
                      {Kind::control, Side::either},
                      {Kind::fn, Side::either}}},
                    "Ctrl+Alt+Shift+Super+Fn+K"},
        DisplayCase{"Fn", {KeyboardKey::f5, {{Kind::fn, Side::either}}}, "Fn+F5"},
        DisplayCase{"KeyAlone", {KeyboardKey::keypadEnter, {}}, "KEYPADENTER"}),
    [](const ::testing::TestParamInfo<DisplayCase>& info) { return info.param.name; });

struct KeyNameCase {
  KeyboardKey key;
  const char* expected;
};

TEST(KeyDisplayNameTest, SymbolsForDigitsPunctuationAndArrowsUpperCaseForTheRest) {
  const KeyNameCase cases[] = {
      {KeyboardKey::one, "1"},
      {KeyboardKey::nine, "9"},
      {KeyboardKey::zero, "0"},
      {KeyboardKey::quote, "\""},
      {KeyboardKey::backslash, "\\"},
      {KeyboardKey::comma, ","},
      {KeyboardKey::slash, "/"},
      {KeyboardKey::period, "."},
      {KeyboardKey::space, "Space"},
      {KeyboardKey::escape, "Esc"},
      {KeyboardKey::leftArrow, "←"},
      {KeyboardKey::rightArrow, "→"},
      {KeyboardKey::downArrow, "↓"},
      {KeyboardKey::upArrow, "↑"},
      {KeyboardKey::a, "A"},
      {KeyboardKey::f5, "F5"},
      {KeyboardKey::return_, "RETURN"},
      {KeyboardKey::equal, "EQUAL"},
      {KeyboardKey::forwardDelete, "FORWARDDELETE"},
  };
  for (const KeyNameCase& c : cases)
    EXPECT_EQ(keyDisplayName(c.key), c.expected) << rawValue(c.key);
}

}  // namespace
}  // namespace sayl
