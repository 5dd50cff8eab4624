#include "platform/text/regex.h"

#include <string>

#include <gtest/gtest.h>

namespace platform::text {
namespace {

TEST(RegexTest, MatchRangesAreBytesOfTheUtf8Text) {
  const Regex regex("(é+)(x)?");
  const std::vector<RegexMatch> matches = regex.matches("aéé b é");
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0].range(), (TextRange{1, 4}));
  EXPECT_EQ(matches[0].group(1), (TextRange{1, 4}));
  EXPECT_EQ(matches[0].group(2), std::nullopt);  // took no part
  EXPECT_EQ(matches[1].range(), (TextRange{8, 2}));
}

TEST(RegexTest, RangesAfterCharactersOutsideTheBasicPlaneStayAligned) {
  const Regex regex("b");
  const std::vector<RegexMatch> matches = regex.matches("\U0001F600b");
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0].range(), (TextRange{4, 1}));
}

struct ReplaceCase {
  const char* pattern;
  RegexOptions options;
  const char* text;
  const char* replacementTemplate;
  const char* expected;
};

class RegexReplaceTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(RegexReplaceTest, ReplacesEveryMatch) {
  const ReplaceCase& c = GetParam();
  EXPECT_EQ(Regex(c.pattern, c.options).replacingMatches(c.text, c.replacementTemplate),
            c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegexReplaceTest,
    ::testing::Values(ReplaceCase{R"(([,;])\1+)", RegexOptions::none, "a,,, b;;", "$1", "a, b;"},
                      ReplaceCase{R"((?<!-)\buh+\b(?!-))", RegexOptions::caseInsensitive,
                                  "Uhh uh-huh UHHH huh", "", " uh-huh  huh"},
                      ReplaceCase{"^x", RegexOptions::none, "x\nx", "y", "y\nx"},
                      ReplaceCase{"^x", RegexOptions::anchorsMatchLines, "x\nx", "y", "y\ny"},
                      ReplaceCase{R"(\p{Ll})", RegexOptions::none, "aÉé", "_", "_É_"},
                      ReplaceCase{"b", RegexOptions::none, "abc", "\\$1", "a$1c"}));

TEST(RegexTest, AnInvalidPatternThrowsWithItsPlace) {
  try {
    Regex regex("a(b");
    FAIL() << "compiled";
  } catch (const RegexError& error) {
    EXPECT_EQ(error.kind(), RegexErrorKind::invalidPattern);
    EXPECT_NE(std::string(error.what()).find("near character"), std::string::npos);
  }
}

// Both operations over `text` stop at the time limit.
void expectStoppedAtTheTimeLimit(const Regex& regex, const std::string& text) {
  try {
    (void)regex.matches(text);
    ADD_FAILURE() << "finished";
  } catch (const RegexError& error) {
    EXPECT_EQ(error.kind(), RegexErrorKind::timeLimitExceeded);
  }
  EXPECT_THROW((void)regex.replacingMatches(text, ""), RegexError);
}

// The limit counts the matcher's steps, not time, so this fails the same way on any machine.
TEST(RegexTest, ARunawayPatternStopsAtTheTimeLimitInsteadOfStalling) {
  expectStoppedAtTheTimeLimit(Regex("(a+)+$"), std::string(64, 'a') + "b");
}

TEST(RegexTest, AnOrdinaryPatternOverALongTextStaysWithinTheLimit) {
  std::string text;
  for (int word = 0; word < 20000; ++word) text += "word um ";
  EXPECT_EQ(Regex(R"((?<!-)\bum+\b(?!-))", RegexOptions::caseInsensitive).matches(text).size(),
            20000u);
}

// The limit is for one place a match is tried, not for the whole search: a text long enough for
// its matches, or its places tried in vain, to take many times the limit together is searched to
// its end, while one runaway attempt after all of them is still stopped.
TEST(RegexTest, TheLimitIsCountedAfreshAtEachPlaceAMatchIsTried) {
  std::string text;
  for (int sentence = 0; sentence < 20000; ++sentence) text += "so it goes. and then ";
  text += "the end. z";
  const Regex sentenceStart(R"((^|[.!?]\s+)(\p{Ll}))");
  const auto matches = sentenceStart.matches(text);
  ASSERT_EQ(matches.size(), 20002u);
  EXPECT_EQ(matches.back().group(2), (TextRange{text.size() - 1, 1}));
  EXPECT_EQ(sentenceStart.replacingMatches(text, "$1_$2").size(), text.size() + 20002);
  // Tried at every place of the text, since a look-behind begins one of its branches.
  const Regex nowhere(R"(\byou know\b(?=,)|(?<=^|[.!?]\s|\n)you know\b)");
  EXPECT_TRUE(nowhere.matches(text).empty());
  EXPECT_EQ(nowhere.replacingMatches(text, ""), text);

  const Regex runawayAtTheEnd("x|(a+)+$");
  expectStoppedAtTheTimeLimit(runawayAtTheEnd,
                              std::string(200000, 'x') + std::string(64, 'a') + "b");
  EXPECT_EQ(runawayAtTheEnd.matches(std::string(200000, 'x')).size(), 200000u);
}

// Each attempt of ".*x" reads to the end of the text and stays far below the limit, but the
// search tries it at every place: the whole search is stopped before it has read the text once
// for each of them.
TEST(RegexTest, ASearchThatReadsTheRestOfTheTextFromEveryPlaceIsStopped) {
  std::string text;
  for (int word = 0; word < 2000; ++word) text += "aaaaaaa ";
  const Regex regex(".*x");
  expectStoppedAtTheTimeLimit(regex, text);
  EXPECT_EQ(regex.matches(text + "x").size(), 1u);
}

TEST(RegexTest, EscapedPatternMatchesOnlyItself) {
  for (const std::string literal : {"a.b", "x+y", "(1)[2]{3}", "$^|?*\\/", "a-b"}) {
    const Regex regex(Regex::escapedPattern(literal));
    EXPECT_EQ(regex.matches(literal).size(), 1u) << literal;
    EXPECT_EQ(regex.matches(literal).front().range().length, literal.size()) << literal;
  }
  EXPECT_TRUE(Regex(Regex::escapedPattern("a.b")).matches("axb").empty());
}

TEST(RegexTest, EscapedTemplateInsertsDollarsAndBackslashesAsTyped) {
  EXPECT_EQ(Regex("x").replacingMatches("x", Regex::escapedTemplate(R"($1 \n \)")), R"($1 \n \)");
}

}  // namespace
}  // namespace platform::text
