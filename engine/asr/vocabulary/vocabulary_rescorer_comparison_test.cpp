#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>

#include "engine/asr/vocabulary/vocabulary_rescorer.h"
#include "platform/log/capture_sink.h"
#include "platform/log/log_settings.h"

namespace corvane {
namespace vocabulary_rescorer_comparison_test {
namespace {

using Rescorer = VocabularyRescorer;
using Rows = CtcKeywordSpotter::LogProbRows;

// Pieces: ▁ku ber netes ▁cooper ▁netties k u; the blank is 7.
std::shared_ptr<BpeTokenizer> pieceTokenizer() {
  return std::make_shared<BpeTokenizer>(std::unordered_map<std::string, int>{{"▁ku", 0},
                                                                             {"ber", 1},
                                                                             {"netes", 2},
                                                                             {"▁cooper", 3},
                                                                             {"▁netties", 4},
                                                                             {"k", 5},
                                                                             {"u", 6}},
                                        std::vector<BpeTokenizer::Merge>{{"▁", "k"},
                                                                         {"▁k", "u"},
                                                                         {"b", "e"},
                                                                         {"be", "r"},
                                                                         {"t", "i"},
                                                                         {"ti", "e"},
                                                                         {"tie", "s"},
                                                                         {"n", "e"},
                                                                         {"ne", "t"},
                                                                         {"net", "e"},
                                                                         {"nete", "s"},
                                                                         {"net", "ties"},
                                                                         {"c", "o"},
                                                                         {"co", "o"},
                                                                         {"coo", "p"},
                                                                         {"coop", "e"},
                                                                         {"coope", "r"},
                                                                         {"▁", "cooper"},
                                                                         {"▁", "netties"}},
                                        std::unordered_map<std::string, int>{});
}
constexpr int blank = 7;

// Twelve 80 ms frames: blank, with the given pieces spoken at the given frames.
Rows framesSpeaking(const std::map<int, int>& pieceAtFrame) {
  Rows rows(12, std::vector<float>(blank + 1, -8.0f));
  for (auto& row : rows) row[blank] = -0.05f;
  for (const auto& [frame, piece] : pieceAtFrame) {
    rows[static_cast<std::size_t>(frame)][blank] = -8.0f;
    rows[static_cast<std::size_t>(frame)][static_cast<std::size_t>(piece)] = -0.1f;
  }
  return rows;
}

Rescorer::CTCMatchCandidate cooperNetties() {
  Rescorer::CTCMatchCandidate candidate;
  candidate.origin = Rescorer::CandidateOrigin::termCentricMultiWord;
  candidate.originalPhrase = "cooper netties";
  candidate.vocabTerm = "Kubernetes";
  candidate.vocabTokens = {0, 1, 2};
  candidate.similarity = 0.7f;
  candidate.spanLength = 2;
  candidate.spanIndices = {2, 3};
  candidate.spanStartTime = 0.16;
  candidate.spanEndTime = 0.56;
  return candidate;
}

Rescorer rescorerWith(std::optional<CtcTokenizer> tokenizer, Rescorer::Config config = {}) {
  return Rescorer(CtcKeywordSpotter(CtcModels{}, blank), {}, std::move(tokenizer), config);
}

TEST(VocabularyRescorerComparisonTest, ABoostedTermThatFitsTheAudioReplaces) {
  const Rescorer rescorer = rescorerWith(CtcTokenizer(pieceTokenizer()));
  const Rows spoken = framesSpeaking({{2, 0}, {4, 1}, {6, 2}});
  const auto result = rescorer.compareCtcScores(cooperNetties(), spoken, 0.08, 4.5f, 0.5);
  EXPECT_TRUE(result.shouldReplace);
  EXPECT_TRUE(result.comparisonWasPerformed);
  EXPECT_EQ(result.replacement, "Kubernetes");
  // Term: three pieces at -0.1 and two blanks between at -0.05, over three pieces.
  EXPECT_NEAR(*result.rawVocabularyCTCScore, -0.4f / 3, 1e-5);
  EXPECT_FLOAT_EQ(*result.effectiveBoost, 4.5f);
  EXPECT_NEAR(result.boostedVocabScore, 4.5f - 0.4f / 3, 1e-5);
  ASSERT_TRUE(result.rawOriginalCTCScore);
  EXPECT_LT(*result.rawOriginalCTCScore, -7.0f);
  char expected[160];
  std::snprintf(expected, sizeof expected,
                "CTC-vs-CTC (multi-word): 'Kubernetes'=%.2f > 'cooper netties'=%.2f",
                result.boostedVocabScore, result.originalScore);
  EXPECT_EQ(result.reason, expected);
}

TEST(VocabularyRescorerComparisonTest, TheOriginalWordsKeepWhenTheAudioSaysSo) {
  const Rescorer rescorer = rescorerWith(CtcTokenizer(pieceTokenizer()));
  auto candidate = cooperNetties();
  candidate.spanLength = 1;
  const auto result =
      rescorer.compareCtcScores(candidate, framesSpeaking({{3, 3}, {5, 4}}), 0.08, 4.5f, 0.5);
  EXPECT_FALSE(result.shouldReplace);
  EXPECT_TRUE(result.comparisonWasPerformed);
  EXPECT_TRUE(result.reason.starts_with("CTC-vs-CTC: 'Kubernetes'="));
  EXPECT_NE(result.reason.find(" <= 'cooper netties'="), std::string::npos);
}

TEST(VocabularyRescorerComparisonTest, NoComparisonWithoutEvidence) {
  const Rows spoken = framesSpeaking({{2, 0}, {4, 1}, {6, 2}});
  struct Case {
    const char* name;
    std::optional<CtcTokenizer> tokenizer;
    std::string originalPhrase;
    double frameDuration;
    double start;
    std::string reason;
  };
  const Case cases[] = {
      {"no tokenizer", std::nullopt, "cooper netties", 0.08, 0.16, "No tokenizer available"},
      {"zero frame duration", CtcTokenizer(pieceTokenizer()), "cooper netties", 0.0, 0.16,
       "No frame window for the span"},
      {"time not finite", CtcTokenizer(pieceTokenizer()), "cooper netties", 0.08, NAN,
       "No frame window for the span"},
  };
  for (const Case& c : cases) {
    auto candidate = cooperNetties();
    candidate.originalPhrase = c.originalPhrase;
    candidate.spanStartTime = c.start;
    const auto result =
        rescorerWith(c.tokenizer).compareCtcScores(candidate, spoken, c.frameDuration, 4.5f, 0.5);
    EXPECT_FALSE(result.shouldReplace) << c.name;
    EXPECT_FALSE(result.comparisonWasPerformed) << c.name;
    EXPECT_EQ(result.reason, c.reason) << c.name;
    EXPECT_EQ(result.originalScore, -INFINITY) << c.name;
    EXPECT_EQ(result.rawOriginalCTCScore, std::nullopt) << c.name;
    EXPECT_EQ(result.effectiveBoost, std::nullopt) << c.name;
    EXPECT_EQ(result.replacement, "Kubernetes") << c.name;
  }
}

TEST(VocabularyRescorerComparisonTest, EffectiveBoost) {
  struct Case {
    Rescorer::Config config;
    int tokens;
    float expected;
  };
  Rescorer::Config off;
  off.useAdaptiveThresholds = false;
  Rescorer::Config tapered;
  tapered.shortTermCbwTaperPivot = 4;
  tapered.shortTermCbwTaperExponent = 2.0f;
  const Case cases[] = {
      {{}, 3, 3.0f},
      {{}, 6, 3.0f * 1.3f},
      {{}, 12, 3.0f * 1.6f},
      {off, 12, 3.0f},
      {tapered, 2, 0.75f},
      {tapered, 0, 3.0f / 16},
      {tapered, 4, 3.0f * (1 + 0.3f * std::log2(4.0f / 3))},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(rescorerWith(std::nullopt, c.config).effectiveBoost(c.tokens, 3.0f), c.expected,
                1e-5)
        << c.tokens;
  }
}

TEST(VocabularyRescorerComparisonTest, LeadingCapitalization) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"Cooper", "kubernetes", "Kubernetes"}, {"cooper", "kubernetes", "kubernetes"},
      {"Iphone", "iPhone", "IPhone"},         {"Seven", "7zip", "7zip"},
      {"", "kubernetes", "kubernetes"},       {"Über", "ärger", "Ärger"},
  };
  for (const auto& [word, term, expected] : cases) {
    EXPECT_EQ(Rescorer::applyLeadingCapitalization(word, term), expected) << word;
  }
}

TEST(VocabularyRescorerComparisonTest, GuardsAndReasons) {
  const platform::log::LogSettings previous = platform::log::logSettings();
  platform::log::setLogSettings({platform::log::Level::debug, false, false});
  platform::log::ScopedCaptureSink capture;
  Rescorer rescorer = rescorerWith(std::nullopt);
  rescorer.setDebugMode(true);
  EXPECT_FLOAT_EQ(rescorer.lengthRatioThreshold("cat", "catalog", 0.9f, 0.6f), 0.8f);
  EXPECT_FLOAT_EQ(rescorer.lengthRatioThreshold("cat", "catalog", 0.5f, 0.6f), 0.8f);
  EXPECT_FLOAT_EQ(rescorer.lengthRatioThreshold("bird", "birds", 0.9f, 0.6f), 0.6f);
  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records()[0].message,
            "    [LENGTH] 'cat' too short (ratio=0.43), raising threshold to 0.80");
  platform::log::setLogSettings(previous);

  const std::vector<std::string> span = {"the", "flow"};
  EXPECT_EQ(Rescorer::stopwordThresholdLine(span, 0.85f),
            "    [STOPWORD] span 'the flow' contains stopword, raising threshold to 0.85");
  EXPECT_EQ(Rescorer::spanStopwords().size(), 83u);
  EXPECT_EQ(Rescorer::singleWordStopwords().size(), 122u);
  EXPECT_TRUE(Rescorer::singleWordStopwords().contains("thought"));
  EXPECT_FALSE(Rescorer::spanStopwords().contains("thought"));

  EXPECT_EQ(Rescorer::evidenceReason("x > y", false, false), "x > y");
  EXPECT_EQ(Rescorer::evidenceReason("No tokenizer available", false, false),
            "CTC comparison unavailable: required finite score evidence was missing");
  EXPECT_EQ(Rescorer::evidenceReason("odd", true, true),
            "CTC comparison passed: one or more finite diagnostic scores were unavailable");
}

}  // namespace
}  // namespace vocabulary_rescorer_comparison_test
}  // namespace corvane
