#include "engine/asr/vocabulary/ctc_decoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "engine/asr/vocabulary/arpa_language_model.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {
namespace ctc_decoding_test {
namespace {

using Rows = std::vector<std::vector<float>>;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

const std::string marker = wordBoundaryMarker;
constexpr float impossible = -1e30f;

CtcBeamSearchSettings searchWithoutLm(int beamWidth, int blankId, int candidatesPerFrame) {
  return CtcBeamSearchSettings{nullptr, beamWidth, blankId, 0, 0, candidatesPerFrame};
}

std::shared_ptr<MLMultiArray> arrayOf(const Rows& rows) {
  auto array = MLMultiArray::create(
      {1, static_cast<std::int64_t>(rows.size()), static_cast<std::int64_t>(rows[0].size())},
      MLMultiArrayDataType::float32);
  for (std::size_t t = 0; t < rows.size(); ++t) {
    for (std::size_t v = 0; v < rows[t].size(); ++v) {
      const std::int64_t index[] = {0, static_cast<std::int64_t>(t), static_cast<std::int64_t>(v)};
      array->setValue(index, rows[t][v]);
    }
  }
  return array;
}

TEST(CtcDecodingTest, TokenIdsToText) {
  const CtcVocabulary vocabulary = {{0, marker + "the"}, {1, marker + "ca"}, {2, "t"}, {3, marker}};
  struct Case {
    std::vector<int> ids;
    std::string expected;
  };
  const Case cases[] = {
      {{0, 1, 2}, "the cat"},   {{0, 9, 1, 2}, "the cat"},  // unknown id skipped
      {{3, 0, 3}, "the"},  // a lone marker is a space, trimmed at the ends
      {{0, 3, 3, 2}, "the  t"}, {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(tokenIdsToText(c.ids, vocabulary), c.expected);
}

TEST(CtcDecodingTest, GreedyCollapsesRepeatsAndDropsBlanks) {
  const CtcVocabulary vocabulary = {{0, "a"}, {1, "b"}};
  const int blank = 2;
  struct Case {
    const char* name;
    Rows rows;
    std::string expected;
  };
  const Case cases[] = {
      {"repeat", {{0, -5, -5}, {0, -5, -5}}, "a"},
      {"blank between", {{0, -5, -5}, {-5, -5, 0}, {0, -5, -5}}, "aa"},
      {"leading blank", {{-5, -5, 0}, {-5, 0, -5}}, "b"},
      {"tie takes the lower id", {{-1, -1, -5}}, "a"},
      {"empty row skipped", {{0, -5, -5}, {}, {0, -5, -5}}, "a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ctcGreedyDecode(c.rows, vocabulary, blank), c.expected) << c.name;
    if (std::none_of(c.rows.begin(), c.rows.end(), [](const auto& r) { return r.empty(); })) {
      EXPECT_EQ(ctcGreedyDecode(*arrayOf(c.rows), vocabulary, blank), c.expected) << c.name;
    }
  }
}

TEST(CtcDecodingTest, ArraysOfAnotherRankOrTypeGiveEmptyText) {
  const CtcVocabulary vocabulary = {{0, "a"}};
  const auto flat = MLMultiArray::create({2, 2}, MLMultiArrayDataType::float32, 0.0);
  const auto half = MLMultiArray::create({1, 2, 2}, MLMultiArrayDataType::float16, 0.0);
  for (const auto& array : {flat, half}) {
    EXPECT_EQ(ctcGreedyDecode(*array, vocabulary, 1), "");
    EXPECT_EQ(ctcPrefixBeamSearch(*array, vocabulary, searchWithoutLm(4, 1, 2)), "");
  }
}

TEST(CtcDecodingTest, BeamSearchOutsideItsContractGivesEmptyText) {
  const CtcVocabulary vocabulary = {{0, "a"}, {1, "b"}};
  const Rows rows = {{0, -1, -2}, {0, -1, -2}};
  struct Case {
    const char* name;
    Rows rows;
    CtcBeamSearchSettings settings;
  };
  const Case cases[] = {
      {"no rows", {}, searchWithoutLm(4, 2, 2)},
      {"empty first row", {{}, {0, -1, -2}}, searchWithoutLm(4, 2, 2)},
      {"beam width 0", rows, searchWithoutLm(0, 2, 2)},
      {"no candidates", rows, searchWithoutLm(4, 2, 0)},
      {"negative beam width", rows, searchWithoutLm(-1, 2, 2)},
      {"negative candidates", rows, searchWithoutLm(4, 2, -3)},
      {"short later row", {{0, -1, -2}, {0}}, searchWithoutLm(4, 2, 2)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ctcPrefixBeamSearch(c.rows, vocabulary, c.settings), "") << c.name;
  }
}

TEST(CtcDecodingTest, BlankOutsideTheRowMakesEveryIdACandidate) {
  const CtcVocabulary vocabulary = {{0, "a"}, {1, "b"}};
  EXPECT_EQ(ctcPrefixBeamSearch(Rows{{0, -3}, {-3, 0}}, vocabulary, searchWithoutLm(8, 7, 2)),
            "ab");
}

// The most probable collapsed sequence, summing the probability of every frame path.
std::vector<int> bruteForceBest(const Rows& rows, int blank) {
  const std::size_t frames = rows.size();
  const std::size_t values = rows[0].size();
  std::map<std::vector<int>, double> probability;
  std::vector<std::size_t> path(frames, 0);
  for (;;) {
    double logP = 0;
    std::vector<int> collapsed;
    int previous = -1;
    for (std::size_t t = 0; t < frames; ++t) {
      const int id = static_cast<int>(path[t]);
      logP += rows[t][path[t]];
      if (id != blank && id != previous) collapsed.push_back(id);
      previous = id;
    }
    probability[collapsed] += std::exp(logP);
    std::size_t t = 0;
    while (t < frames && ++path[t] == values) path[t++] = 0;
    if (t == frames) break;
  }
  return std::max_element(probability.begin(), probability.end(),
                          [](const auto& a, const auto& b) { return a.second < b.second; })
      ->first;
}

TEST(CtcDecodingTest, FullWidthBeamSearchFindsTheMostProbableSequence) {
  const CtcVocabulary vocabulary = {{0, "a"}, {1, "b"}, {2, "c"}};
  std::mt19937 random(7);
  std::uniform_real_distribution<float> logit(-4, 2);
  for (int trial = 0; trial < 200; ++trial) {
    const std::size_t frames = 1 + random() % 6;
    const std::size_t values = 2 + random() % 3;
    const int blank = static_cast<int>(random() % values);
    Rows rows(frames, std::vector<float>(values));
    for (auto& row : rows) {
      float sum = 0;
      for (float& x : row) sum += std::exp(x = logit(random));
      for (float& x : row) x -= std::log(sum);
    }
    const std::vector<int> best = bruteForceBest(rows, blank);
    const auto settings = searchWithoutLm(100000, blank, static_cast<int>(values));
    EXPECT_EQ(ctcPrefixBeamSearch(rows, vocabulary, settings), tokenIdsToText(best, vocabulary))
        << "trial " << trial;
    EXPECT_EQ(ctcPrefixBeamSearch(*arrayOf(rows), vocabulary, settings),
              tokenIdsToText(best, vocabulary));
  }
}

TEST(CtcDecodingTest, LanguageModelFusionScoresWholeWords) {
  // Pieces: the, cat, hat, and a word-internal s; blank last.
  const CtcVocabulary vocabulary = {
      {0, marker + "the"}, {1, marker + "cat"}, {2, marker + "hat"}, {3, "s"}};
  const int blank = 4;
  // "hat" beats "cat" acoustically by ln(0.5 / 0.4).
  const Rows rows = {
      {0, impossible, impossible, impossible, impossible},
      {impossible, std::log(0.4f), std::log(0.5f), impossible, std::log(0.1f)},
  };
  const ARPALanguageModel lm({{"the", {-1, -1}}, {"cat", {-1, 0}}, {"hat", {-1, 0}}},
                             {{"the", {{"cat", {-0.5f, 0}}}}});
  // Scores: "the cat" = ln 0.4 + w (lm(the) + lm(cat|the)) = ln 0.4 + w (-1.5);
  //         "the hat" = ln 0.5 + w (lm(the) + backoff(the) + lm(hat)) = ln 0.5 + w (-3).
  // The language model wins once 1.5 w > ln 1.25, that is w > 0.1488.
  struct Case {
    float lmWeight;
    std::string expected;
  };
  const Case cases[] = {
      {0.0f, "the hat"}, {0.14f, "the hat"}, {0.16f, "the cat"}, {1.0f, "the cat"}};
  for (const Case& c : cases) {
    const CtcBeamSearchSettings settings{&lm, 16, blank, c.lmWeight, 0.5f, 4};
    EXPECT_EQ(ctcPrefixBeamSearch(rows, vocabulary, settings), c.expected) << c.lmWeight;
  }
}

TEST(CtcDecodingTest, WordBonusFavoursMoreWords) {
  // One frame "▁the" then either "s" (the word goes on: "thes") or "▁cat" (a second word).
  const CtcVocabulary vocabulary = {{0, marker + "the"}, {1, marker + "cat"}, {2, "s"}};
  const int blank = 3;
  const Rows rows = {
      {0, impossible, impossible, impossible},
      {impossible, std::log(0.45f), std::log(0.55f), impossible},
  };
  const ARPALanguageModel lm;  // every word scores the unknown-word value
  // "the cat": two words, 2 (w u + b); "thes": one word, w u + b. With w = 0 the bonus alone
  // decides once it exceeds ln(0.55 / 0.45) = 0.2007.
  struct Case {
    float bonus;
    std::string expected;
  };
  const Case cases[] = {{0.0f, "thes"}, {0.19f, "thes"}, {0.21f, "the cat"}};
  for (const Case& c : cases) {
    const CtcBeamSearchSettings settings{&lm, 16, blank, 0.0f, c.bonus, 3};
    EXPECT_EQ(ctcPrefixBeamSearch(rows, vocabulary, settings), c.expected) << c.bonus;
  }
}

TEST(CtcDecodingTest, LogAddExp) {
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(CtcBeam::logAddExp(-inf, -2.0f), -2.0f);
  EXPECT_EQ(CtcBeam::logAddExp(-2.0f, -inf), -2.0f);
  EXPECT_FLOAT_EQ(CtcBeam::logAddExp(std::log(0.25f), std::log(0.5f)), std::log(0.75f));
}

}  // namespace
}  // namespace ctc_decoding_test
}  // namespace corvane
