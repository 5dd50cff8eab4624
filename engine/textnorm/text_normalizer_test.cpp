#include "engine/textnorm/text_normalizer.h"

#include <gtest/gtest.h>

#include "platform/text/testing/scripted_nl_tagger.h"
#include "platform/text/utf8.h"

namespace corvane {
namespace {

using platform::text::NLTag;
using platform::text::ScriptedNLTagger;

// Hands out scripted taggers and counts how often a tagger was asked for.
struct ScriptedTaggerFactory {
  explicit ScriptedTaggerFactory(std::map<std::size_t, NLTag> tags) : script(std::move(tags)) {}

  TextNormalizer::TaggerFactory factory() {
    return [this] {
      ++made;
      return std::make_unique<ScriptedNLTagger>(script, record);
    };
  }

  std::map<std::size_t, NLTag> script;
  int made = 0;
  ScriptedNLTagger::Record record;
};

std::string scalarText(char32_t scalar) {
  std::string text;
  platform::text::appendUtf8(text, scalar);
  return text;
}

TEST(ProtectAmbiguousWordsTest, SwapsAWordTheTaggerCallsANounForAPlaceholder) {
  ScriptedTaggerFactory tagger{{{4, NLTag::noun}}};
  const TextNormalizer::ProtectedText result =
      TextNormalizer::protectAmbiguousWords("The period was long", tagger.factory());
  EXPECT_EQ(result.text, "The \uE000 was long");
  EXPECT_EQ(result.placeholders, (TextNormalizer::PlaceholderMap{{"\uE000", "period"}}));
  EXPECT_EQ(tagger.record.texts, std::vector<std::string>{"The period was long"});
}

TEST(ProtectAmbiguousWordsTest, KeepsTheCaseOfEachWordAndNumbersThePlaceholders) {
  ScriptedTaggerFactory tagger{{{0, NLTag::verb}, {11, NLTag::adverb}}};
  const TextNormalizer::ProtectedText result =
      TextNormalizer::protectAmbiguousWords("Period and PERIOD then Period", tagger.factory());
  EXPECT_EQ(result.text, "\uE000 and \uE001 then \uE002");
  EXPECT_EQ(result.placeholders,
            (TextNormalizer::PlaceholderMap{
                {"\uE000", "Period"}, {"\uE001", "PERIOD"}, {"\uE002", "Period"}}));
}

struct UnprotectedCase {
  std::string_view text;
  std::map<std::size_t, NLTag> script;
  std::string_view sent;
  int taggersMade;
};

class UnprotectedTextTest : public ::testing::TestWithParam<UnprotectedCase> {};

TEST_P(UnprotectedTextTest, LeavesTheWordsAsTheyAre) {
  ScriptedTaggerFactory tagger{GetParam().script};
  const TextNormalizer::ProtectedText result =
      TextNormalizer::protectAmbiguousWords(GetParam().text, tagger.factory());
  EXPECT_EQ(result.text, GetParam().sent);
  EXPECT_TRUE(result.placeholders.empty());
  EXPECT_EQ(tagger.made, GetParam().taggersMade);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, UnprotectedTextTest,
    ::testing::Values(
        // Without an ambiguous word the text goes as it is, spaces and all.
        UnprotectedCase{"  hello   world ", {{2, NLTag::noun}}, "  hello   world ", 0},
        UnprotectedCase{"   ", {}, "   ", 0},
        // A single word is never protected.
        UnprotectedCase{" period ", {{1, NLTag::noun}}, "period", 1},
        // With an ambiguous word the pieces are joined by single spaces.
        UnprotectedCase{"  end   period ", {{8, NLTag::punctuation}}, "end period", 1},
        UnprotectedCase{"end period", {{4, NLTag::otherWord}}, "end period", 1},
        UnprotectedCase{"end period", {}, "end period", 1}));

// The placeholders must not be characters of the input: those would come back as words.
TEST(ProtectAmbiguousWordsTest, PlaceholdersSkipTheInputsOwnPrivateUseCharacters) {
  ScriptedTaggerFactory tagger{{{4, NLTag::noun}}};
  const std::string text = "\uE000 period \uE001";
  const TextNormalizer::ProtectedText result =
      TextNormalizer::protectAmbiguousWords(text, tagger.factory());
  EXPECT_EQ(result.placeholders, (TextNormalizer::PlaceholderMap{{"\uE002", "period"}}));
}

std::string everyScalarOf(char32_t first, char32_t last) {
  std::string text;
  for (char32_t scalar = first; scalar <= last; ++scalar) platform::text::appendUtf8(text, scalar);
  return text;
}

// Past the last private-use character of a plane comes the next private-use plane, never an
// ordinary character; once all are in the input, nothing is protected.
TEST(ProtectAmbiguousWordsTest, PlaceholdersStayInThePrivateUseAreas) {
  std::string text = "the period " + everyScalarOf(0xE000, 0xF8FF);
  ScriptedTaggerFactory tagger{{{4, NLTag::noun}}};
  EXPECT_EQ(TextNormalizer::protectAmbiguousWords(text, tagger.factory()).placeholders,
            (TextNormalizer::PlaceholderMap{{scalarText(0xF0000), "period"}}));

  text += everyScalarOf(0xF0000, 0xFFFFD) + everyScalarOf(0x100000, 0x10FFFD);
  const TextNormalizer::ProtectedText exhausted =
      TextNormalizer::protectAmbiguousWords(text, tagger.factory());
  EXPECT_TRUE(exhausted.placeholders.empty());
  EXPECT_EQ(exhausted.text, text);
}

class TextNormalizerTest : public ::testing::Test {
 protected:
  void SetUp() override { TextNormalizer::clearRules(); }
  void TearDown() override { TextNormalizer::clearRules(); }
};

TEST_F(TextNormalizerTest, AnOrdinaryWordSurvivesWhileADictatedMarkIsWritten) {
  EXPECT_EQ(TextNormalizer::normalize("The period was long"), "The period was long");
  EXPECT_EQ(TextNormalizer::normalize("add a Dash of salt"), "add a Dash of salt");
  EXPECT_EQ(TextNormalizer::normalize("it ends here period"), "it ends here .");
  EXPECT_EQ(TextNormalizer::normalizeWithMaxSpan("say question mark", 1), "say question mark");
  EXPECT_EQ(TextNormalizer::normalizeWithMaxSpan("say question mark", 0), "say ?");
}

TEST_F(TextNormalizerTest, TheInputsOwnPrivateUseCharacterComesBackUnchanged) {
  const std::string text = "\uE000 the period was long";
  EXPECT_EQ(TextNormalizer::normalize(text), text);
}

TEST_F(TextNormalizerTest, ANullFromTheLibraryGivesBackTheInputNotTheProtectedText) {
  const std::string text = "  the   period \xFF ";
  EXPECT_EQ(TextNormalizer::normalize(text), text);
  EXPECT_EQ(TextNormalizer::normalizeSpan(text), text);
  EXPECT_EQ(TextNormalizer::spokenFormSpan(text), text);
  EXPECT_EQ(TextNormalizer::spokenFormSentence(text), text);
}

TEST_F(TextNormalizerTest, TheLibrarySeesATextOnlyUpToItsFirstNul) {
  EXPECT_EQ(TextNormalizer::normalize(std::string("say comma\0 comma", 16)), "say ,");
}

TEST_F(TextNormalizerTest, UnprotectedCallsGoStraightToTheLibrary) {
  TextNormalizer::addRule("the period", "P");
  EXPECT_EQ(TextNormalizer::normalizeSpan("  the PERIOD "), "P");
  EXPECT_EQ(TextNormalizer::spokenFormSpan("  a   b "), "a   b");
  EXPECT_EQ(TextNormalizer::spokenFormSentence("  a   b "), "a b");
}

TEST_F(TextNormalizerTest, RulesReachTheLibrary) {
  TextNormalizer::addRule("sayl", "Sayl");
  EXPECT_EQ(TextNormalizer::ruleCount(), 1);
  EXPECT_EQ(TextNormalizer::normalize("I use sayl daily"), "I use Sayl daily");
  EXPECT_FALSE(TextNormalizer::removeRule("nothing"));
  EXPECT_TRUE(TextNormalizer::removeRule("SAYL"));
  TextNormalizer::addRule("x", "y");
  TextNormalizer::clearRules();
  EXPECT_EQ(TextNormalizer::ruleCount(), 0);
  EXPECT_EQ(TextNormalizer::version(), "0.3.0");
  EXPECT_TRUE(TextNormalizer::shared().isNativeAvailable());
}

ASRResult recognized(std::string text) {
  ASRResult result;
  result.text = std::move(text);
  result.confidence = 0.5f;
  result.duration = 2;
  result.processingTime = 0.25;
  result.tokenTimings = std::vector<TokenTiming>{{"\u2581a", 1, 0, 0.5, 0.9f}};
  result.performanceMetrics = ASRPerformanceMetrics{};
  result.ctcDetectedTerms = std::vector<std::string>{"a"};
  result.ctcAppliedTerms = std::vector<std::string>{};
  return result;
}

TEST_F(TextNormalizerTest, AResultKeepsItsRecordUnlessItsTextChanges) {
  const ASRResult unchanged = recognized("hello world");
  EXPECT_EQ(TextNormalizer::normalizeResult(unchanged), unchanged);

  ASRResult expected = recognized("hello ?");
  expected.performanceMetrics.reset();
  EXPECT_EQ(TextNormalizer::normalizeResult(recognized("hello question mark")), expected);
}

}  // namespace
}  // namespace corvane
