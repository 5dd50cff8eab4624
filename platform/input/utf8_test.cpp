#include "platform/input/utf8.h"

#include <gtest/gtest.h>

namespace platform::input {
namespace {

struct Utf8Case {
  std::string text;
  std::u32string expected;
};

class DecodeUtf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(DecodeUtf8Test, DecodesCodePoints) {
  EXPECT_EQ(decodeUtf8(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeUtf8Test,
    ::testing::Values(Utf8Case{"", U""}, Utf8Case{"abc", U"abc"}, Utf8Case{"é ß —", U"é ß —"},
                      Utf8Case{"\xF0\x9F\x98\x80", U"\U0001F600"},
                      Utf8Case{"a\xC3", U"a\uFFFD"},                    // cut short
                      Utf8Case{"\xC0\xAF", U"\uFFFD\uFFFD"},            // overlong
                      Utf8Case{"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // surrogate
                      Utf8Case{"\xFFx", U"\uFFFDx"}));

}  // namespace
}  // namespace platform::input
