#include "engine/foundation/script.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/foundation/language.h"

namespace corvane {
namespace {

TEST(ScriptTest, ScalarTests) {
  struct Case {
    std::string text;
    bool nonLatin;
    bool nonCyrillic;
    bool nonGreek;
  };
  // Bytes that are no UTF-8 are foreign to every script, an overlong "A" (C1 81) among them.
  const std::vector<Case> cases{
      {"", false, false, false},      {"hello", false, true, true},    {"café", false, true, true},
      {"привет", true, false, true},  {"123 !?", false, false, false}, {"λόγος", true, true, false},
      {"ǅ", false, true, true},       {"日本", true, true, true},      {"\xFF", true, true, true},
      {"\xC1\x81", true, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(containsNonLatinScalar(c.text), c.nonLatin) << c.text;
    EXPECT_EQ(containsNonCyrillicScalar(c.text), c.nonCyrillic) << c.text;
    EXPECT_EQ(containsNonGreekScalar(c.text), c.nonGreek) << c.text;
  }
}

TEST(SelectBestTokenTest, SkipsForeignPiecesAndScoresOverAllCandidates) {
  const std::map<int, std::string> vocabulary{{1, "привет"}, {2, "\u2581hello"}};
  const std::vector<int> ids{1, 2};
  const std::vector<float> scores{2.0f, 1.0f};
  const auto choice = selectBestToken(ids, scores, vocabulary, Script::latin);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->tokenId, 2);
  EXPECT_NEAR(choice->probability, 1.0 / (1.0 + std::exp(1.0)), 1e-6);
}

TEST(SelectBestTokenTest, EqualScoresKeepTheFirst) {
  const std::map<int, std::string> vocabulary{{5, "a"}, {6, "b"}};
  const std::vector<int> ids{5, 6};
  const std::vector<float> scores{1.0f, 1.0f};
  EXPECT_EQ(selectBestToken(ids, scores, vocabulary, Script::latin)->tokenId, 5);
}

TEST(SelectBestTokenTest, NoAnswer) {
  const std::vector<int> ids{1, 2};
  const std::vector<float> scores{1.0f, 0.5f};
  EXPECT_EQ(selectBestToken(ids, scores, {}, Script::latin), std::nullopt);
  const std::map<int, std::string> cyrillicOnly{{1, "да"}, {2, "нет"}};
  EXPECT_EQ(selectBestToken(ids, scores, cyrillicOnly, Script::greek), std::nullopt);
  EXPECT_EQ(selectBestToken({}, {}, cyrillicOnly, Script::cyrillic), std::nullopt);
  const std::map<int, std::string> unknownIds{{9, "a"}};
  EXPECT_EQ(selectBestToken(ids, scores, unknownIds, Script::latin), std::nullopt);
}

TEST(SelectBestTokenTest, BareMarkerFitsEveryScript) {
  const std::map<int, std::string> vocabulary{{3, "\u2581"}};
  const std::vector<int> ids{3};
  const std::vector<float> scores{0.0f};
  for (const Script script : {Script::latin, Script::cyrillic, Script::greek}) {
    const auto choice = selectBestToken(ids, scores, vocabulary, script);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->probability, 1.0f);
  }
}

TEST(SelectBestTokenTest, NonFiniteScoresGiveProbabilityZero) {
  const std::map<int, std::string> vocabulary{{1, "a"}, {2, "b"}};
  const std::vector<int> ids{1, 2};
  const std::vector<float> scores{1.0f, std::numeric_limits<float>::infinity()};
  const auto choice = selectBestToken(ids, scores, vocabulary, Script::latin);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->tokenId, 2);
  EXPECT_EQ(choice->probability, 0.0f);
}

TEST(LanguageTest, CodesScriptsAndOrder) {
  EXPECT_EQ(allLanguages().size(), 28u);
  EXPECT_EQ(allLanguages().front(), Language::english);
  EXPECT_EQ(allLanguages().back(), Language::greek);
  EXPECT_EQ(languageFromRawValue("sr"), Language::serbian);
  EXPECT_EQ(script(Language::serbian), Script::cyrillic);
  EXPECT_EQ(script(Language::greek), Script::greek);
  EXPECT_EQ(script(Language::maltese), Script::latin);
  EXPECT_EQ(languageFromRawValue("SR"), std::nullopt);
  EXPECT_EQ(languageFromRawValue(""), std::nullopt);
  std::set<std::string_view> codes;
  for (const Language language : allLanguages()) {
    EXPECT_EQ(languageFromRawValue(rawValue(language)), language);
    codes.insert(rawValue(language));
  }
  EXPECT_EQ(codes.size(), 28u);
}

}  // namespace
}  // namespace corvane
