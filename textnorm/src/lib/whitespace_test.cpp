#include "textnorm/src/lib/whitespace.h"

#include <gtest/gtest.h>

namespace textnorm {
namespace {

struct TrimCase {
  std::string_view text;
  std::string_view trimmed;
  std::size_t words;
};

class WhitespaceTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(WhitespaceTest, TrimsAndCountsWordsByUnicodeWhiteSpace) {
  EXPECT_EQ(trim_whitespace(GetParam().text), GetParam().trimmed);
  EXPECT_EQ(count_words(GetParam().text), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WhitespaceTest,
    ::testing::Values(TrimCase{"  a b  ", "a b", 2}, TrimCase{"", "", 0},
                      TrimCase{"\t\n\v\f\r ", "", 0},
                      TrimCase{"\u0085\u00A0a\u1680\u2000\u200Ab\u2028\u2029\u202F\u205F\u3000",
                               "a\u1680\u2000\u200Ab", 2},
                      // Not white space: zero-width space, a letter that ends in 0x85.
                      TrimCase{"\u200Ba\u200B", "\u200Ba\u200B", 1},
                      TrimCase{" \u0105 ", "\u0105", 1},
                      // Stray bytes are no white space, even when they look like its end.
                      TrimCase{"a \x85", "a \x85", 2}, TrimCase{"\x80\x80 ", "\x80\x80", 1}));

}  // namespace
}  // namespace textnorm
