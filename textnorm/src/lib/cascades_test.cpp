#include "textnorm/src/lib/cascades.h"

#include <gtest/gtest.h>

#include <array>

namespace textnorm::cascades_test {
namespace {

std::optional<std::string> echo(std::string_view text) { return std::string(text); }
std::optional<std::string> decline(std::string_view) { return std::nullopt; }
std::optional<std::string> star(std::string_view text) { return "*" + std::string(text); }
std::optional<std::string> emptyToMarker(std::string_view text) {
  if (text.empty()) return "EMPTY";
  return std::nullopt;
}

TEST(SpanCascadeTest, FirstAnswerWinsEvenWhenItEqualsTheInput) {
  const std::array<NormalizationClass, 3> classes = {decline, echo, star};
  EXPECT_EQ(span_cascade("  abc \n", classes), "abc");
}

TEST(SpanCascadeTest, WithoutAnAnswerTheTrimmedInputComesBack) {
  const std::array<NormalizationClass, 1> classes = {decline};
  EXPECT_EQ(span_cascade("\u3000 a  b \t", classes), "a  b");
  EXPECT_EQ(span_cascade("   ", classes), "");
}

TEST(SpanCascadeTest, OffersTheEmptyTextToItsClasses) {
  const std::array<NormalizationClass, 1> classes = {emptyToMarker};
  EXPECT_EQ(span_cascade(" \t ", classes), "EMPTY");
}

TEST(TnSentenceCascadeTest, DeclinesTheEmptySpanAndHasNoFallback) {
  const std::array<NormalizationClass, 1> classes = {emptyToMarker};
  EXPECT_EQ(tn_sentence_cascade("", classes), std::nullopt);
  EXPECT_EQ(tn_sentence_cascade("x", classes), std::nullopt);
  const std::array<NormalizationClass, 2> answering = {decline, star};
  EXPECT_EQ(tn_sentence_cascade("x", answering), "*x");
}

struct ConditionCase {
  ItnSentenceCondition condition;
  ItnSentenceOptions options;
  std::string_view span;
  bool offered;
};

class ItnSentenceConditionTest : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(ItnSentenceConditionTest, OffersTheSpanOnlyWhenTheConditionHolds) {
  const std::array<ItnSentenceClass, 1> classes = {{{star, GetParam().condition}}};
  const std::optional<std::string> rewrite =
      itn_sentence_cascade(GetParam().span, GetParam().options, classes);
  EXPECT_EQ(rewrite.has_value(), GetParam().offered);
}

constexpr ItnSentenceOptions kNoOptions{};
constexpr ItnSentenceOptions kGrouped{.grouped_numbers = true};
constexpr ItnSentenceOptions kSecondAsWord{.second_as_word = true};

INSTANTIATE_TEST_SUITE_P(
    Conditions, ItnSentenceConditionTest,
    ::testing::Values(
        ConditionCase{ItnSentenceCondition::always, kGrouped, "a b c d e f", true},
        ConditionCase{ItnSentenceCondition::grouped_numbers, kNoOptions, "one", false},
        ConditionCase{ItnSentenceCondition::grouped_numbers, kGrouped, "a b c d e f", true},
        ConditionCase{ItnSentenceCondition::plain_numbers, kNoOptions, "a b c d", true},
        ConditionCase{ItnSentenceCondition::plain_numbers, kNoOptions, "a b c d e", true},
        ConditionCase{ItnSentenceCondition::plain_numbers, kGrouped, "a", false},
        ConditionCase{ItnSentenceCondition::not_bare_second, kNoOptions, "second", true},
        ConditionCase{ItnSentenceCondition::not_bare_second, kSecondAsWord, "second", false},
        ConditionCase{ItnSentenceCondition::not_bare_second, kSecondAsWord, "SeCoNd", false},
        ConditionCase{ItnSentenceCondition::not_bare_second, kSecondAsWord, "second place", true},
        ConditionCase{ItnSentenceCondition::not_bare_second, kSecondAsWord, "seconds", true}));

TEST(ItnSentenceCascadeTest, TriesTheClassesInOrder) {
  const std::array<ItnSentenceClass, 3> classes = {{{decline, ItnSentenceCondition::always},
                                                    {star, ItnSentenceCondition::always},
                                                    {echo, ItnSentenceCondition::always}}};
  EXPECT_EQ(itn_sentence_cascade("x", kNoOptions, classes), "*x");
}

TEST(IsSecondTest, FoldsAsciiCaseOfTheFirstSixBytes) {
  EXPECT_TRUE(is_second("second"));
  EXPECT_TRUE(is_second("SECOND"));
  EXPECT_TRUE(is_second("seconds"));
  EXPECT_FALSE(is_second("secant"));
}

}  // namespace
}  // namespace textnorm::cascades_test
