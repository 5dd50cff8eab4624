#include "whisper/decoding/logits_filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "platform/ml/ml_multi_array.h"
#include "platform/testing/temporary_folder.h"

namespace logits_filters_test {
namespace {

using larkspur::LanguageLogitsFilter;
using larkspur::SpecialTokens;
using larkspur::SuppressBlankFilter;
using larkspur::SuppressTokensFilter;
using larkspur::TimestampRulesFilter;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using Ids = std::vector<std::int64_t>;

// A small vocabulary: text 0..9, end 10, start 11, English 12, transcribe 13, translate 14,
// no-timestamps 15, timestamps 16..23.
SpecialTokens smallSpecialTokens() {
  SpecialTokens special;
  special.endToken = 10;
  special.specialTokenBegin = 10;
  special.startOfTranscriptToken = 11;
  special.englishToken = 12;
  special.transcribeToken = 13;
  special.translateToken = 14;
  special.noTimestampsToken = 15;
  special.timeTokenBegin = 16;
  special.whitespaceToken = 3;
  return special;
}
constexpr std::int64_t kVocabulary = 24;
constexpr std::int64_t kStart = 11, kEnglish = 12, kTranscribe = 13, kTime = 16;

std::shared_ptr<MLMultiArray> logitsOf(std::vector<float> values) {
  auto array = MLMultiArray::create({1, 1, static_cast<std::int64_t>(values.size())},
                                    MLMultiArrayDataType::float32);
  std::copy(values.begin(), values.end(), array->data<float>());
  return array;
}

std::shared_ptr<MLMultiArray> flatLogits() {
  return logitsOf(std::vector<float>(kVocabulary, 0.0f));
}

// The ids the filter left at minus infinity.
Ids suppressedIds(const MLMultiArray& logits) {
  Ids ids;
  for (std::int64_t i = 0; i < logits.shape().back(); ++i) {
    if (std::isinf(logits.data<float>()[i])) ids.push_back(i);
  }
  return ids;
}

Ids range(std::int64_t from, std::int64_t to) {
  Ids ids;
  for (std::int64_t i = from; i < to; ++i) ids.push_back(i);
  return ids;
}

Ids joined(Ids a, const Ids& b) {
  a.insert(a.end(), b.begin(), b.end());
  std::sort(a.begin(), a.end());
  return a;
}

TEST(SuppressTokensFilter, WritesOnlyIdsInsideTheArray) {
  const SuppressTokensFilter filter({2, -1, -2, 5, kVocabulary, kVocabulary + 1});
  // Guard cells on both sides of the array's memory.
  std::vector<float> memory(kVocabulary + 4, 0.0f);
  auto logits =
      MLMultiArray::create(memory.data() + 2, {1, 1, kVocabulary}, MLMultiArrayDataType::float32,
                           {kVocabulary, kVocabulary, 1}, nullptr);
  EXPECT_EQ(suppressedIds(filter.filterLogits(*logits, Ids{})), (Ids{2, 5}));
  for (const std::size_t guard :
       {std::size_t{0}, std::size_t{1}, memory.size() - 2, memory.size() - 1}) {
    EXPECT_EQ(memory[guard], 0.0f) << guard;
  }
}

TEST(SuppressBlankFilter, ActsOnTheFirstSampledTokenOnly) {
  const SuppressBlankFilter filter(smallSpecialTokens(), 4);
  struct Case {
    std::size_t tokens;
    Ids suppressed;
  };
  for (const Case& c : std::vector<Case>{{3, {}}, {4, {3, 10}}, {5, {}}}) {
    auto logits = flatLogits();
    EXPECT_EQ(suppressedIds(filter.filterLogits(*logits, Ids(c.tokens, 1))), c.suppressed)
        << c.tokens;
  }
}

TEST(LanguageLogitsFilter, LeavesOnlyLanguageTokensBelowItsDimension) {
  const LanguageLogitsFilter filter({kEnglish, 14, 30}, 20, 0);
  auto logits = flatLogits();
  const Ids expected = joined(range(0, 12), joined({13}, range(15, 20)));
  EXPECT_EQ(suppressedIds(filter.filterLogits(*logits, Ids{})), expected);
}

TEST(TimestampRulesFilter, FindsWhereSamplingBegins) {
  const TimestampRulesFilter multilingual(smallSpecialTokens(), 1, std::nullopt, true);
  EXPECT_EQ(multilingual.sampleBegin(Ids{kStart, kEnglish, kTranscribe}), 3);
  EXPECT_EQ(multilingual.sampleBegin(Ids{kStart, kEnglish, 1, kTranscribe}), std::nullopt);
  EXPECT_EQ(TimestampRulesFilter(smallSpecialTokens(), 5, std::nullopt, true)
                .sampleBegin(Ids{kStart, kTranscribe}),
            5);
  EXPECT_EQ(TimestampRulesFilter(smallSpecialTokens(), 2, 50, false).sampleBegin(Ids{}), 2);
}

TEST(TimestampRulesFilter, KeepsTimestampsPairedAndIncreasing) {
  const Ids prompt = {kStart, kEnglish, kTranscribe};
  const TimestampRulesFilter filter(smallSpecialTokens(), 3, std::nullopt, true);
  struct Case {
    const char* name;
    Ids sampled;
    Ids suppressed;
  };
  const std::vector<Case> cases = {
      {"nothing sampled yet", {}, {15}},
      {"one timestamp", {kTime + 2}, joined({15}, range(kTime, kVocabulary))},
      {"text then a timestamp",
       {1, kTime + 3},
       joined({15}, joined(range(0, 10), range(kTime, kTime + 3)))},
      {"a closed pair", {kTime, 1, kTime + 2, kTime + 2}, joined({15}, range(kTime, kVocabulary))},
      {"a timestamp then text", {kTime + 2, 1}, joined({15}, range(kTime, kTime + 3))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto logits = flatLogits();
    // Logits below the timestamps high enough that the timestamps never outweigh them.
    for (std::int64_t i = 0; i < kTime; ++i) logits->data<float>()[i] = 10.0f;
    Ids tokens = prompt;
    tokens.insert(tokens.end(), c.sampled.begin(), c.sampled.end());
    EXPECT_EQ(suppressedIds(filter.filterLogits(*logits, tokens)), c.suppressed);
  }
  auto untouched = flatLogits();
  EXPECT_TRUE(suppressedIds(filter.filterLogits(*untouched, Ids{kStart, kEnglish, 1, kTranscribe}))
                  .empty());
}

TEST(TimestampRulesFilter, TimestampsWinWhenTheirTotalBeatsTheBestText) {
  const float minus = -std::numeric_limits<float>::infinity();
  const auto probabilities = [&](float bestText, std::vector<float> times) {
    std::vector<float> values(kVocabulary, minus);
    values[0] = std::log(bestText);
    for (std::size_t i = 0; i < times.size(); ++i) values[kTime + i] = std::log(times[i]);
    return logitsOf(values);
  };
  EXPECT_TRUE(
      TimestampRulesFilter::timestampsOutweighText(*probabilities(0.4f, {0.25f, 0.2f}), kTime));
  EXPECT_FALSE(
      TimestampRulesFilter::timestampsOutweighText(*probabilities(0.5f, {0.25f, 0.25f}), kTime));
  EXPECT_FALSE(TimestampRulesFilter::timestampsOutweighText(*probabilities(0.5f, {}), kTime));

  const TimestampRulesFilter filter(smallSpecialTokens(), 3, std::nullopt, true);
  auto logits = probabilities(0.4f, {0.25f, 0.2f});
  const Ids suppressed =
      suppressedIds(filter.filterLogits(*logits, Ids{kStart, kEnglish, kTranscribe}));
  const Ids text = range(0, kTime);
  EXPECT_TRUE(std::includes(suppressed.begin(), suppressed.end(), text.begin(), text.end()));
  EXPECT_TRUE(std::isfinite(logits->data<float>()[kTime]));
}

// tools/whisper/timestamp_rule_reference.py draws logits of the multilingual layout around the
// rule's boundary and judges them with scipy's log_softmax and logsumexp in double precision.
TEST(TimestampRulesFilter, JudgesFullSizedLogitsAsScipyDoes) {
  constexpr std::int64_t vocabulary = 51865, timeBegin = 50364;
  platform::testing::TemporaryFolder folder;
  const std::string command = std::string("/usr/bin/python3 '") +
                              LARKSPUR_TIMESTAMP_RULE_REFERENCE + "' '" + folder.path().string() +
                              "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream logitsFile(folder / "logits.f32", std::ios::binary);
  std::ifstream expectedFile(folder / "expected.txt");
  int cases = 0;
  for (int expected = 0; expectedFile >> expected; ++cases) {
    auto logits = MLMultiArray::create({1, 1, vocabulary}, MLMultiArrayDataType::float32);
    logitsFile.read(reinterpret_cast<char*>(logits->data<float>()), vocabulary * sizeof(float));
    ASSERT_TRUE(logitsFile) << cases;
    EXPECT_EQ(TimestampRulesFilter::timestampsOutweighText(*logits, timeBegin), expected == 1)
        << "case " << cases;
  }
  EXPECT_GT(cases, 0);
}

}  // namespace
}  // namespace logits_filters_test
