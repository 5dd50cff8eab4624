#include "platform/text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::text {
namespace {

TEST(Utf8Test, ScalarsRoundTripAndBrokenBytesBecomeReplacements) {
  const std::string text = "a\u00E9\u4E2D\U0001F600";
  EXPECT_EQ(utf32(text), (std::u32string{U'a', U'\u00E9', U'\u4E2D', U'\U0001F600'}));
  EXPECT_EQ(utf8(utf32(text)), text);
  // A lone continuation byte, a cut sequence and a surrogate's encoding.
  EXPECT_EQ(utf32("x\x80y\xE4\xB8"), (std::u32string{U'x', U'\uFFFD', U'y', U'\uFFFD'}));
  EXPECT_EQ(utf32("\xED\xA0\x80"), (std::u32string(3, U'\uFFFD')));
  EXPECT_EQ(utf8Lossy("ok\xFF"), "ok\uFFFD");
}

// Read one character at a time, ill-formed bytes come one by one, where the lossy repair takes a
// cut sequence as one.
TEST(Utf8Test, CharactersAreReadOneAtATimeAndIllFormedBytesOneByOne) {
  const struct {
    const char* why;
    std::string text;
    std::u32string scalars;
    bool valid;
  } cases[] = {
      {"empty", "", U"", true},
      {"ASCII, longer than a word", "abcdefghij", U"abcdefghij", true},
      {"two, three and four bytes", "é ß — \xF0\x9F\x98\x80", U"é ß — \U0001F600", true},
      {"the last scalar", "\xF4\x8F\xBF\xBF", U"\U0010FFFF", true},
      {"cut short", "a\xC3", U"a\uFFFD", false},
      {"cut short before ASCII", "\xE4\xB8x", U"\uFFFD\uFFFDx", false},
      {"overlong", "\xC0\xAF", U"\uFFFD\uFFFD", false},
      {"overlong of three bytes", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD", false},
      {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD", false},
      {"no lead byte", "\xFFx", U"\uFFFDx", false},
      {"ill-formed after eight ASCII bytes", "abcdefgh\x80", U"abcdefgh\uFFFD", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf32ByCharacter(c.text), c.scalars) << c.why;
    EXPECT_EQ(isValidUtf8(c.text), c.valid) << c.why;
  }
  const Utf8Character han = utf8CharacterAt("a\u4E2D", 1);
  EXPECT_TRUE(han.scalar == U'\u4E2D' && han.length == 3 && han.wellFormed);
  const Utf8Character cut = utf8CharacterAt("\xE4\xB8", 0);
  EXPECT_TRUE(cut.scalar == U'\uFFFD' && cut.length == 1 && !cut.wellFormed);
}

}  // namespace
}  // namespace platform::text
