#include "textnorm/src/lib/tokenizer.h"

#include <gtest/gtest.h>

namespace textnorm {
namespace {

struct TokenizerCase {
  std::string_view text;
  std::vector<SentenceToken> tokens;
};

class TokenizerTest : public ::testing::TestWithParam<TokenizerCase> {};

TEST_P(TokenizerTest, CutsWordsAndPunctuation) {
  EXPECT_EQ(tokenize(GetParam().text), GetParam().tokens);
}

INSTANTIATE_TEST_SUITE_P(
    Sentences, TokenizerTest,
    ::testing::Values(
        TokenizerCase{"Hello, (world)!",
                      {{"Hello", ""}, {",", ""}, {"(", " "}, {"world", ""}, {")", ""}, {"!", ""}}},
        TokenizerCase{"don't", {{"don", ""}, {"'", ""}, {"t", ""}}},
        TokenizerCase{"(555)", {{"(", ""}, {"555", ""}, {")", ""}}},
        // Every character edge punctuation: each its own token, even inside the word.
        TokenizerCase{"a ?!.", {{"a", ""}, {"?", " "}, {"!", ""}, {".", ""}}},
        // Edge punctuation inside the core stays; split characters cut it.
        TokenizerCase{"x.y §5\u20137",
                      {{"x.y", ""}, {"\u00A7", " "}, {"5", ""}, {"\u2013", ""}, {"7", ""}}},
        TokenizerCase{"\"quoted\"", {{"\"", ""}, {"quoted", ""}, {"\"", ""}}},
        // Any run of Unicode white space is one space; none at the ends.
        TokenizerCase{" \t one\u00A0\u3000two\n\u2029 ", {{"one", ""}, {"two", " "}}},
        TokenizerCase{"", {}}, TokenizerCase{" \u2028 ", {}}));

TEST(SpanTextTest, JoinsTokensWithTheirSeparatorsButNotTheFirst) {
  const std::vector<SentenceToken> tokens = tokenize("call (555) now");
  EXPECT_EQ(span_text(tokens, 0, tokens.size()), "call (555) now");
  EXPECT_EQ(span_text(tokens, 1, 4), "(555)");
  EXPECT_EQ(span_text(tokens, 3, 5), ") now");
}

}  // namespace
}  // namespace textnorm
