#include "platform/input/wayland/text_keymap.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <array>

#include "platform/input/xkb_keymap.h"
#include "platform/testing/scoped_environment.h"

namespace platform::input::wayland {
namespace {

XkbKeymap usLayout() {
  platform::testing::ScopedEnvironment environment;
  environment.set("XKB_DEFAULT_LAYOUT", std::string("us"));
  std::optional<XkbKeymap> layout = XkbKeymap::fromEnvironment();
  EXPECT_TRUE(layout);
  return std::move(*layout);
}

TEST(TextKeymapTest, EveryCharacterTypesFromAKeyOfItsOwnBesideTheLayoutsKeys) {
  const XkbKeymap layout = usLayout();
  TextKeymap keymap(layout);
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
    EXPECT_EQ(layout.labelForKeyCode(*code), std::nullopt) << "a key the layout leaves empty";
    const std::optional<KeyLabel> label = compiled->labelForKeyCode(*code);
    ASSERT_TRUE(label);
    std::array<char, 64> name{};
    xkb_keysym_get_name(keysym, name.data(), name.size());
    EXPECT_EQ(label->symbolName, name.data()) << "at the plain level";
  }
  // The layout's own keys mean what they meant: the paste keys go in the same keymap.
  EXPECT_EQ(compiled->keyCodeForCharacter(U'v'), std::optional<std::uint32_t>(KEY_V));
  EXPECT_EQ(compiled->labelForKeyCode(KEY_ESC), layout.labelForKeyCode(KEY_ESC));

  ASSERT_EQ(keymap.neutralKeyCode(), std::optional<std::uint32_t>(KEY_UNKNOWN))
      << "a key that types nothing under the user's layout too";
  const std::optional<KeyLabel> neutral = compiled->labelForKeyCode(KEY_UNKNOWN);
  ASSERT_TRUE(neutral) << "an X server keeps its old keymap for one it cannot take";
  EXPECT_EQ(neutral->symbolName, "VoidSymbol");
  EXPECT_EQ(neutral->text, "") << "the neutral key types nothing";
  // What the compiled keymap says of itself compiles again, as a compositor reads it.
  EXPECT_TRUE(XkbKeymap::fromText(compiled->text()));
}

// An X11 window reads a key by the keymap of the moment it handles it, which may be one sent
// later: as the keymap grows, no key changes its character.
TEST(TextKeymapTest, AKeyKeepsItsCharacterAsTheKeymapGrows) {
  const XkbKeymap layout = usLayout();
  TextKeymap keymap(layout);
  ASSERT_TRUE(keymap.add(XKB_KEY_w));
  const std::uint32_t w = *keymap.keyCodeFor(XKB_KEY_w);
  ASSERT_TRUE(keymap.add(XKB_KEY_space));
  ASSERT_TRUE(keymap.add(XKB_KEY_m));
  EXPECT_EQ(keymap.keyCodeFor(XKB_KEY_w), w);
  const std::optional<XkbKeymap> compiled = XkbKeymap::fromText(keymap.source());
  ASSERT_TRUE(compiled);
  const auto position = compiled->find(XKB_KEY_w);
  ASSERT_TRUE(position);
  // The layout's own "w" comes first; the added key types it too.
  EXPECT_EQ(compiled->labelForKeyCode(w), compiled->labelForKeyCode(position->keyCode));
}

TEST(TextKeymapTest, IsFullWhenTheLayoutsEmptyKeysAreTaken) {
  TextKeymap keymap(usLayout());
  ASSERT_GT(keymap.capacity(), 0u);
  for (std::uint32_t index = 0; index < keymap.capacity(); ++index) {
    ASSERT_TRUE(keymap.add(xkb_utf32_to_keysym(U'\u4e00' + index)));
  }
  EXPECT_FALSE(keymap.add(XKB_KEY_a));
  const std::optional<XkbKeymap> compiled = XkbKeymap::fromText(keymap.source());
  ASSERT_TRUE(compiled);
  const std::uint32_t last =
      *keymap.keyCodeFor(xkb_utf32_to_keysym(U'\u4e00' + keymap.capacity() - 1));
  EXPECT_LE(last + 8, 255u) << "every key within an X11 client's reach";
  EXPECT_TRUE(compiled->find(xkb_utf32_to_keysym(U'\u4e00' + keymap.capacity() - 1)));
}

}  // namespace
}  // namespace platform::input::wayland
