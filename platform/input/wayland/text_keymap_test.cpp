#include "platform/input/wayland/text_keymap.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/input/xkb_keymap.h"

namespace platform::input::wayland {
namespace {

TEST(TextKeymapTest, EveryCharacterTypesFromAKeyOfItsOwnAtThePlainLevel) {
  TextKeymap keymap;
  // A letter, one no Latin layout has, a symbol beyond the keysym names, and Return.
  const std::vector<std::uint32_t> keysyms{XKB_KEY_a, XKB_KEY_eacute,
                                           xkb_utf32_to_keysym(U'\u2713'), XKB_KEY_Return};
  for (std::uint32_t keysym : keysyms) ASSERT_TRUE(keymap.add(keysym));
  ASSERT_TRUE(keymap.add(XKB_KEY_a)) << "a character seen before keeps its key";

  const std::optional<XkbKeymap> compiled = XkbKeymap::fromText(keymap.source());
  ASSERT_TRUE(compiled) << keymap.source();
  for (std::uint32_t keysym : keysyms) {
    const auto code = keymap.keyCodeFor(keysym);
    ASSERT_TRUE(code);
    const auto position = compiled->find(keysym);
    ASSERT_TRUE(position) << keysym;
    EXPECT_EQ(position->keyCode, *code);
    EXPECT_EQ(position->level, 0u);
  }
  const std::optional<KeyLabel> neutral = compiled->labelForKeyCode(TextKeymap::kNeutralKeyCode);
  ASSERT_TRUE(neutral) << "an X server keeps its old keymap for one without a single symbol";
  EXPECT_EQ(neutral->symbolName, "VoidSymbol");
  EXPECT_EQ(neutral->text, "") << "the neutral key types nothing";
  // What the compiled keymap says of itself compiles again, as a compositor reads it.
  EXPECT_TRUE(XkbKeymap::fromText(compiled->text()));
}

TEST(TextKeymapTest, IsFullAtTheKeysAnX11ClientCanAddress) {
  TextKeymap keymap;
  for (std::uint32_t index = 0; index < TextKeymap::kCapacity; ++index) {
    ASSERT_TRUE(keymap.add(xkb_utf32_to_keysym(U'\u4e00' + index)));
  }
  EXPECT_FALSE(keymap.add(XKB_KEY_a));
  EXPECT_EQ(keymap.keyCodeFor(xkb_utf32_to_keysym(U'\u4e00' + TextKeymap::kCapacity - 1)),
            255u - 8u);
  EXPECT_TRUE(XkbKeymap::fromText(keymap.source()));
}

}  // namespace
}  // namespace platform::input::wayland
