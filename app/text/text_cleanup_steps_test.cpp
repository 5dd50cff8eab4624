#include "app/text/text_cleanup_steps.h"

#include <gtest/gtest.h>

namespace sayl {
namespace {

struct StepCase {
  const char* text;
  const char* expected;
};

class NormalizeSpacingTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(NormalizeSpacingTest, Normalizes) {
  EXPECT_EQ(normalizeSpacing(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeSpacingTest,
    ::testing::Values(StepCase{"Hello ,world !", "Hello,world!"}, StepCase{"Wait..", "Wait."},
                      StepCase{"Wait.....", "Wait..."}, StepCase{"Wait...", "Wait..."},
                      StepCase{"Really?.", "Really?"}, StepCase{"yes,.", "yes."},
                      StepCase{"no!!!", "no!"}, StepCase{"a\n\n\n\nb", "a\n\nb"},
                      StepCase{"a    b", "a b"}, StepCase{", so I think, , we", ", so I think, we"},
                      StepCase{"a \t, b", "a \t, b"}, StepCase{"  one  \n\t two\t \n", "one\ntwo"},
                      StepCase{"Stop.,", "Stop."}, StepCase{"", ""}));

class RepairPunctuationTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(RepairPunctuationTest, Repairs) {
  EXPECT_EQ(repairPunctuation(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RepairPunctuationTest,
                         ::testing::Values(StepCase{"a,,b;;;c::d", "a,b;c:d"},
                                           StepCase{"Hm?!", "Hm?!"},
                                           StepCase{"What?...", "What?..."},
                                           StepCase{"Yes;.", "Yes;"}, StepCase{"end,!", "end!"}));

struct StripCase {
  const char* text;
  const char* reference;
  const char* expected;
};

class StripLeadingPunctuationTest : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripLeadingPunctuationTest, Strips) {
  const StripCase& c = GetParam();
  EXPECT_EQ(stripLeadingPunctuation(c.text, c.reference), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StripLeadingPunctuationTest,
                         ::testing::Values(StripCase{", so we go", "Um, so we go", "so we go"},
                                           StripCase{", so we go", ", so we go", ", so we go"},
                                           StripCase{".", "Um, uh.", ""},
                                           StripCase{", . ,  a", "x", "a"},
                                           StripCase{", a\n, b", "Um, a\n, b", "a\n, b"},
                                           StripCase{", a\n, b\n, c", ", x\ny", ", a\n, b\n, c"},
                                           StripCase{", a\n, b\n, c", "  \nx", "a\n, b\n, c"},
                                           StripCase{", a", "  \n ", ", a"}));

class CapitalizeSentencesTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(CapitalizeSentencesTest, Capitalizes) {
  EXPECT_EQ(capitalizeSentences(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CapitalizeSentencesTest,
    ::testing::Values(StepCase{"hello. world! iphone is here. \u201Cquoted\u201D text? ok",
                               "Hello. World! iphone is here. \u201CQuoted\u201D text? Ok"},
                      StepCase{"first line\nsecond line", "First line\nsecond line"},
                      StepCase{"one.\ntwo", "One.\nTwo"},
                      StepCase{"\"hello, she said", "\"Hello, she said"},
                      StepCase{"(note) ([x]", "(Note) ([x]"},
                      StepCase{"ebay deal. macos turn", "ebay deal. macos turn"},
                      StepCase{"ebay's deal", "Ebay's deal"}, StepCase{"ok.ok", "Ok.ok"},
                      StepCase{"ßa. ßb. c", "SSa. SSb. C"}, StepCase{"élan. über", "Élan. Über"},
                      StepCase{"", ""},
                      // The word after a sentence start is cut into characters: marks stay with
                      // their letters, an emoji ends it, and so does a letter a joiner clings to.
                      StepCase{"e\u0301clair. e\u0301te\u0301 i\u0301phone. iphone\U0001F44D ok",
                               "E\u0301clair. E\u0301te\u0301 i\u0301phone. iphone\U0001F44D ok"},
                      StepCase{"wow. ipho\u0301ne. ipad's. ipad\u200d\U0001F467 yes",
                               "Wow. Ipho\u0301ne. Ipad's. Ipad\u200d\U0001F467 yes"},
                      StepCase{"\U0001F600. \U0001F600 ok. \u201C\U0001F1EC\U0001F1E7 uk",
                               "\U0001F600. \U0001F600 ok. \u201C\U0001F1EC\U0001F1E7 uk"},
                      StepCase{"so. ebay\u0308 x. imac\r\nnext. end. z",
                               "So. Ebay\u0308 x. imac\r\nnext. End. Z"}));

}  // namespace
}  // namespace sayl
