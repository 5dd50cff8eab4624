#include "textnorm/src/custom_rules/custom_rules.h"

#include <gtest/gtest.h>

#include "textnorm/src/lib/cascades.h"
#include "textnorm/src/lib/sentence_drivers.h"

namespace textnorm {
namespace {

class CustomRulesTest : public ::testing::Test {
 protected:
  void SetUp() override { clear_rules(); }
  void TearDown() override { clear_rules(); }
};

TEST_F(CustomRulesTest, AKeyDifferingOnlyInCaseReplacesTheRuleInPlace) {
  add_rule("Open AI", "Open-AI");
  add_rule("zed", "Z");
  add_rule("open ai", "OpenAI");
  EXPECT_EQ(rule_count(), 2u);
  EXPECT_EQ(apply_custom_rules("OPEN AI"), "OpenAI");
  EXPECT_EQ(apply_custom_rules("zed"), "Z");
}

TEST_F(CustomRulesTest, RemovesInAnyCaseAndReportsWhetherARuleWent) {
  add_rule("open ai", "OpenAI");
  EXPECT_FALSE(remove_rule("closed ai"));
  EXPECT_EQ(rule_count(), 1u);
  EXPECT_TRUE(remove_rule("OPEN AI"));
  EXPECT_EQ(rule_count(), 0u);
  EXPECT_EQ(apply_custom_rules("open ai"), std::nullopt);
}

TEST_F(CustomRulesTest, LooksUpTheTrimmedLowerCasedText) {
  add_rule("sayl", "Sayl");
  EXPECT_EQ(apply_custom_rules("\t SAYL \u3000"), "Sayl");
  EXPECT_EQ(apply_custom_rules("sayls"), std::nullopt);
}

// Lookups trim, keys do not: such a rule can never match.
TEST_F(CustomRulesTest, AKeyWithSpacesAtItsEndsNeverMatches) {
  add_rule(" sayl ", "Sayl");
  EXPECT_EQ(rule_count(), 1u);
  EXPECT_EQ(apply_custom_rules(" sayl "), std::nullopt);
}

TEST_F(CustomRulesTest, LowerCasesTheWholeOfUnicode) {
  add_rule("\u039F\u0394\u039F\u03A3", "road");  // capital omicron-delta-omicron-sigma
  add_rule("\u00C0LA", "a la");
  EXPECT_EQ(apply_custom_rules("\u03BF\u03B4\u03BF\u03C2"), "road");  // final small sigma
  EXPECT_EQ(apply_custom_rules("\u00E0la"), "a la");
}

TEST_F(CustomRulesTest, OutranksTheBuiltInClassesOfBothCascades) {
  add_rule("question mark", "QM");
  EXPECT_EQ(itn_span(" Question Mark "), "QM");
  EXPECT_EQ(itn_sentence("a question mark here", 16, {}), "a QM here");
  EXPECT_EQ(itn_span("comma"), ",");
}

TEST_F(CustomRulesTest, MatchesConsecutiveTokensInASentence) {
  add_rule("open ai", "OpenAI");
  EXPECT_EQ(itn_sentence("I like open   ai, a lot", 16, {}), "I like OpenAI, a lot");
  EXPECT_EQ(itn_span("I like open ai"), "I like open ai");
}

// A sentence keeps its words where a rule's answer is no rewrite; the whole input takes any answer.
TEST_F(CustomRulesTest, EmptyOrUnchangedWrittenFormsRewriteOnlyTheWholeInput) {
  add_rule("keep me", "keep me");
  add_rule("drop me", "");
  add_rule("", "nothing said");
  EXPECT_EQ(itn_sentence("please keep me and drop me", 16, {}), "please keep me and drop me");
  EXPECT_EQ(itn_span("drop me"), "");
  EXPECT_EQ(itn_span("   "), "nothing said");
  EXPECT_EQ(itn_sentence("   ", 16, {}), "");
}

}  // namespace
}  // namespace textnorm
