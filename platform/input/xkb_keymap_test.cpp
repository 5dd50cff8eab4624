#include "platform/input/xkb_keymap.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <cstdlib>

namespace platform::input {
namespace {

// The keymap xkbcommon builds from the environment, with the layout set for one test.
class XkbKeymapTest : public ::testing::Test {
 protected:
  std::optional<XkbKeymap> keymapFor(const char* layout) {
    setenv("XKB_DEFAULT_LAYOUT", layout, 1);
    return XkbKeymap::fromEnvironment();
  }
  void TearDown() override { unsetenv("XKB_DEFAULT_LAYOUT"); }
};

TEST_F(XkbKeymapTest, NamesTheKeysOfTheLayout) {
  const auto keymap = keymapFor("us");
  ASSERT_TRUE(keymap);
  EXPECT_EQ(keymap->labelForKeyCode(KEY_Q), (KeyLabel{"q", "q"}));
  EXPECT_EQ(keymap->labelForKeyCode(KEY_APOSTROPHE), (KeyLabel{"apostrophe", "'"}));
  EXPECT_EQ(keymap->labelForKeyCode(KEY_ESC), (KeyLabel{"Escape", ""}));
  EXPECT_EQ(keymap->labelForKeyCode(KEY_KPENTER), (KeyLabel{"KP_Enter", ""}));
  EXPECT_EQ(keymap->labelForKeyCode(KEY_RESERVED), std::nullopt);
}

TEST_F(XkbKeymapTest, FindsTheKeyThatTypesACharacterWithoutModifiers) {
  const auto us = keymapFor("us");
  ASSERT_TRUE(us);
  EXPECT_EQ(us->keyCodeForCharacter(U'v'), KEY_V);
  EXPECT_EQ(us->keyCodeForCharacter(U'V'), std::nullopt) << "needs Shift";
  EXPECT_EQ(us->keyCodeForCharacter(U'é'), std::nullopt);

  const auto german = keymapFor("de");
  ASSERT_TRUE(german);
  EXPECT_EQ(german->keyCodeForCharacter(U'z'), KEY_Y);
  EXPECT_EQ(german->labelForKeyCode(KEY_Y), (KeyLabel{"z", "z"}));

  const auto russian = keymapFor("ru");
  ASSERT_TRUE(russian);
  EXPECT_EQ(russian->keyCodeForCharacter(U'v'), std::nullopt) << "a layout without v";
}

TEST_F(XkbKeymapTest, FindsShiftedSymbolsAtTheSecondLevel) {
  const auto keymap = keymapFor("us");
  ASSERT_TRUE(keymap);
  const auto exclamation = keymap->find(0x21);  // exclam
  ASSERT_TRUE(exclamation);
  EXPECT_EQ(exclamation->keyCode, KEY_1);
  EXPECT_EQ(exclamation->level, 1u);
}

}  // namespace
}  // namespace platform::input
