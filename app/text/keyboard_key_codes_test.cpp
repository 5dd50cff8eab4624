#include "app/text/keyboard_key_codes.h"

#include <linux/input-event-codes.h>

#include <gtest/gtest.h>

#include "platform/input/testing/fake_keyboard_layout.h"

namespace sayl {
namespace {

using platform::input::KeyLabel;
using platform::input::testing::FakeKeyboardLayout;

TEST(KeyboardKeyCodesTest, EveryKeyOfTheUsLayoutReadsBackFromItsCode) {
  for (KeyboardKey key : allKeyboardKeys()) {
    const auto code = usKeyCodeForKeyboardKey(key);
    if (key == KeyboardKey::atSign || key == KeyboardKey::caret || key == KeyboardKey::colon) {
      EXPECT_EQ(code, std::nullopt) << rawValue(key);
      continue;
    }
    ASSERT_TRUE(code) << rawValue(key);
    EXPECT_EQ(usKeyboardKeyForKeyCode(*code), key) << rawValue(key);
  }
}

struct CodeCase {
  std::uint32_t code;
  std::optional<KeyboardKey> key;
};

TEST(KeyboardKeyCodesTest, UsCodesNameThePhysicalKeys) {
  const CodeCase cases[] = {
      {KEY_A, KeyboardKey::a},
      {KEY_ENTER, KeyboardKey::return_},
      {KEY_BACKSPACE, KeyboardKey::delete_},
      {KEY_DELETE, KeyboardKey::forwardDelete},
      {KEY_INSERT, KeyboardKey::help},
      {KEY_HELP, KeyboardKey::help},
      {KEY_NUMLOCK, KeyboardKey::keypadClear},
      {KEY_KPENTER, KeyboardKey::keypadEnter},
      {KEY_102ND, KeyboardKey::section},
      {KEY_F20, KeyboardKey::f20},
      {KEY_LEFTALT, std::nullopt},
      {KEY_RIGHTMETA, std::nullopt},
      {KEY_F21, std::nullopt},
  };
  for (const CodeCase& c : cases) EXPECT_EQ(usKeyboardKeyForKeyCode(c.code), c.key) << c.code;
}

TEST(KeyboardKeyCodesTest, TheLayoutDecidesWhichCharacterKeyACodeIs) {
  FakeKeyboardLayout layout;
  // A French layout: "a" beside Tab, "q" beside Caps Lock, "&" on the "1" key.
  layout.setLabel(KEY_Q, KeyLabel{"a", "a"});
  layout.setLabel(KEY_A, KeyLabel{"q", "q"});
  layout.setLabel(KEY_1, KeyLabel{"ampersand", "&"});
  layout.setLabel(KEY_SEMICOLON, KeyLabel{"M", "M"});
  layout.setLabel(KEY_KP1, KeyLabel{"KP_1", "1"});

  EXPECT_EQ(keyboardKeyForKeyCode(KEY_Q, layout), KeyboardKey::a);
  EXPECT_EQ(keyboardKeyForKeyCode(KEY_A, layout), KeyboardKey::q);
  EXPECT_EQ(keyboardKeyForKeyCode(KEY_SEMICOLON, layout), KeyboardKey::m);
  // No key of ours types "&": the key stays the US one. The keypad stays the keypad.
  EXPECT_EQ(keyboardKeyForKeyCode(KEY_1, layout), KeyboardKey::one);
  EXPECT_EQ(keyboardKeyForKeyCode(KEY_KP1, layout), KeyboardKey::keypadOne);
  // Nothing on the key in the layout.
  layout.removeKey(KEY_B);
  EXPECT_EQ(keyboardKeyForKeyCode(KEY_B, layout), KeyboardKey::b);
  EXPECT_EQ(keyboardKeyForKeyCode(KEY_F5, layout), KeyboardKey::f5);

  EXPECT_EQ(keyCodeForKeyboardKey(KeyboardKey::a, layout), KEY_Q);
  EXPECT_EQ(keyCodeForKeyboardKey(KeyboardKey::one, layout), KEY_1);
  EXPECT_EQ(keyCodeForKeyboardKey(KeyboardKey::keypadOne, layout), KEY_KP1);
  EXPECT_EQ(keyCodeForKeyboardKey(KeyboardKey::f5, layout), KEY_F5);
}

TEST(KeyboardKeyCodesTest, JapaneseSymbolKeysExistOnlyWhereTheLayoutPutsThem) {
  FakeKeyboardLayout layout;
  EXPECT_EQ(keyCodeForKeyboardKey(KeyboardKey::atSign, layout), std::nullopt);
  layout.setLabel(KEY_LEFTBRACE, KeyLabel{"at", "@"});
  EXPECT_EQ(keyCodeForKeyboardKey(KeyboardKey::atSign, layout), KEY_LEFTBRACE);
  EXPECT_EQ(keyboardKeyForKeyCode(KEY_LEFTBRACE, layout), KeyboardKey::atSign);
}

}  // namespace
}  // namespace sayl
