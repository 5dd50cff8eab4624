#include "engine/asr/parakeet/tdt_token_filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/foundation/script.h"

namespace corvane {
namespace {

constexpr int kBlankToken = 8192;

TEST(ScriptScalarTest, AcceptedScalarsOfEachScript) {
  struct Case {
    std::string text;
    bool nonLatin;
    bool nonCyrillic;
    bool nonGreek;
  };
  const Case cases[] = {
      {"café", false, true, true},        {"Straße", false, true, true},
      {"nai\u0308ve", false, true, true}, {"\t", true, true, true},
      {"\u00A0", false, true, true},      {"\u0080", true, true, true},
      {"привет", true, false, true},      {"12, привет!", true, false, true},
      {"Ёж", true, false, true},          {"\u0301", false, true, false},
      {"καλημέρα", true, true, false},    {"ἀγάπη", true, true, false},
      {"1 2;", false, false, false},      {"", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(containsNonLatinScalar(c.text), c.nonLatin) << c.text;
    EXPECT_EQ(containsNonCyrillicScalar(c.text), c.nonCyrillic) << c.text;
    EXPECT_EQ(containsNonGreekScalar(c.text), c.nonGreek) << c.text;
  }
}

struct Filtered {
  int token;
  float confidence;
};

Filtered scriptFilter(int token, std::optional<Language> language,
                      const std::map<int, std::string>* vocabulary, std::vector<int> ids,
                      std::vector<float> logits) {
  float confidence = 0.5f;
  applyLanguageScriptFilter(token, confidence, std::span<const int>(ids),
                            std::span<const float>(logits), language, vocabulary, kBlankToken);
  return {token, confidence};
}

TEST(LanguageScriptFilterTest, ReplacesForeignTokensWithTheBestFittingCandidate) {
  const std::map<int, std::string> vocabulary{
      {1, "\u2581hello"}, {2, "\u2581мир"}, {3, "\u2581да"}, {4, "\u2581"}, {5, "\u2581γεια"}};
  // Russian hint, Latin piece: the better Cyrillic candidate wins with its softmax score.
  const Filtered replaced = scriptFilter(1, Language::russian, &vocabulary, {1, 3, 2}, {3, 2, 1});
  EXPECT_EQ(replaced.token, 3);
  EXPECT_FLOAT_EQ(replaced.confidence, std::exp(-1.0f) / (1 + std::exp(-1.0f) + std::exp(-2.0f)));

  struct Unchanged {
    const char* name;
    int token;
    std::optional<Language> language;
    const std::map<int, std::string>* vocabulary;
    std::vector<int> ids;
  };
  const std::map<int, std::string> empty;
  const Unchanged cases[] = {
      {"no Cyrillic candidate", 1, Language::russian, &vocabulary, {1, 5}},
      {"piece fits", 2, Language::russian, &vocabulary, {1, 3}},
      {"bare word marker", 4, Language::russian, &vocabulary, {2, 3}},
      {"blank", kBlankToken, Language::russian, &vocabulary, {2, 3}},
      {"no language", 1, std::nullopt, &vocabulary, {2, 3}},
      {"no vocabulary", 1, Language::russian, nullptr, {2, 3}},
      {"empty vocabulary", 1, Language::russian, &empty, {2, 3}},
      {"token not in vocabulary", 99, Language::russian, &vocabulary, {2, 3}},
      {"no candidates", 1, Language::russian, &vocabulary, {}},
  };
  for (const Unchanged& c : cases) {
    const Filtered result =
        scriptFilter(c.token, c.language, c.vocabulary, c.ids, std::vector<float>(c.ids.size(), 1));
    EXPECT_EQ(result.token, c.token) << c.name;
    EXPECT_EQ(result.confidence, 0.5f) << c.name;
  }

  // A Greek hint takes the Greek candidate over a Latin token.
  EXPECT_EQ(scriptFilter(1, Language::greek, &vocabulary, {2, 5}, {1, 1}).token, 5);

  // Absent candidate lists change nothing.
  int token = 1;
  float confidence = 0.5f;
  applyLanguageScriptFilter(token, confidence, std::nullopt, std::nullopt, Language::russian,
                            &vocabulary, kBlankToken);
  EXPECT_EQ(token, 1);
}

TEST(FrenchTokenOverrideTest, SwapsTableTokensForTheBestLatinCandidate) {
  const int latin = 77;
  const std::map<int, std::string> vocabulary{{506, "\u2581de"},   {1502, "\u2581la"},
                                              {latin, "\u2581le"}, {78, "\u2581мир"},
                                              {79, "\u2581"},      {80, "\u2581du"}};
  struct Case {
    const char* name;
    int token;
    std::vector<int> ids;
    std::vector<float> logits;
    int expected;
  };
  const Case cases[] = {
      {"table entries and blank skipped",
       506,
       {506, 1502, kBlankToken, latin},
       {3, 2, 1, 0},
       latin},
      {"foreign piece skipped", 506, {78, latin}, {5, 1}, latin},
      {"empty piece stays a candidate", 506, {79, latin}, {5, 1}, 79},
      {"first of equal logits", 506, {80, latin}, {1, 1}, 80},
      {"unknown ids skipped", 506, {12345, latin}, {9, 1}, latin},
      {"token outside the table", latin, {80}, {9}, latin},
      {"no candidate", 506, {1502, kBlankToken}, {1, 2}, 506},
  };
  for (const Case& c : cases) {
    int token = c.token;
    float confidence = 0.5f;
    applyFrenchTokenOverride(token, confidence, c.ids, c.logits, vocabulary, kBlankToken);
    EXPECT_EQ(token, c.expected) << c.name;
  }

  int token = 506;
  float confidence = 0.9f;
  const std::vector<float> logits{3, 2, 1, 0};
  applyFrenchTokenOverride(token, confidence, std::vector<int>{506, 1502, kBlankToken, latin},
                           logits, vocabulary, kBlankToken);
  float sum = 0;
  for (const float logit : logits) sum += std::exp(logit - 3);
  EXPECT_FLOAT_EQ(confidence, std::exp(-3.0f) / sum);

  EXPECT_EQ(frenchTokenOverrideIds().size(), 44u);
  EXPECT_TRUE(frenchTokenOverrideIds().contains(5726));
}

}  // namespace
}  // namespace corvane
