#include <gtest/gtest.h>

#include <string>

#include "platform/text/utf8_lossy.h"

namespace platform::text {
namespace {

TEST(Utf8LossyTest, ScalarsRoundTripAndBrokenBytesBecomeReplacements) {
  const std::string text = "a\u00E9\u4E2D\U0001F600";
  EXPECT_EQ(utf32(text), (std::u32string{U'a', U'\u00E9', U'\u4E2D', U'\U0001F600'}));
  EXPECT_EQ(utf8(utf32(text)), text);
  // A lone continuation byte, a cut sequence and a surrogate's encoding.
  EXPECT_EQ(utf32("x\x80y\xE4\xB8"), (std::u32string{U'x', U'\uFFFD', U'y', U'\uFFFD'}));
  EXPECT_EQ(utf32("\xED\xA0\x80"), (std::u32string(3, U'\uFFFD')));
  EXPECT_EQ(utf8Lossy("ok\xFF"), "ok\uFFFD");
}

}  // namespace
}  // namespace platform::text
