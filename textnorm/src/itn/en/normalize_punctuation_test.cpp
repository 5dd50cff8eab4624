#include "textnorm/src/itn/en/normalize_punctuation.h"

#include <gtest/gtest.h>

#include "textnorm/src/lib/sentence_drivers.h"

namespace textnorm {
namespace {

struct PunctuationCase {
  std::string_view spoken;
  std::optional<std::string> mark;
};

class NormalizePunctuationTest : public ::testing::TestWithParam<PunctuationCase> {};

TEST_P(NormalizePunctuationTest, NamesAWholeSpan) {
  EXPECT_EQ(normalize_punctuation(GetParam().spoken), GetParam().mark);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NormalizePunctuationTest,
    ::testing::Values(PunctuationCase{"Question Mark", "?"},
                      PunctuationCase{"  question mark  ", "?"},
                      PunctuationCase{"question  mark", std::nullopt},
                      PunctuationCase{"question mark please", std::nullopt},
                      PunctuationCase{"period", "."}, PunctuationCase{"dot", "."},
                      PunctuationCase{"forward slash", "/"}, PunctuationCase{"slash", "/"},
                      PunctuationCase{"back slash", "\\"}, PunctuationCase{"pipe", "|"},
                      PunctuationCase{"double quote", "\""}, PunctuationCase{"single quote", "'"},
                      PunctuationCase{"ellipsis", "..."}, PunctuationCase{"RIGHT BRACE", "}"},
                      PunctuationCase{"exclamation", std::nullopt},
                      PunctuationCase{"quote", std::nullopt}, PunctuationCase{"", std::nullopt}));

// The mark takes the place of its name, with the name's separator.
TEST(NormalizePunctuationTest, ReplacesExactlyTheNamingTokensOfASentence) {
  EXPECT_EQ(itn_sentence("hello comma world exclamation mark", 16, {}), "hello , world !");
  EXPECT_EQ(itn_sentence("say question mark please", 16, {}), "say ? please");
}

}  // namespace
}  // namespace textnorm
