#include "whisper/decoding/token_sampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "platform/ml/ml_multi_array.h"
#include "whisper/core/whisper_error.h"

namespace token_sampler_test {
namespace {

using larkspur::DecodingOptions;
using larkspur::GreedyTokenSampler;
using larkspur::SamplingResult;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

constexpr std::int64_t kEot = 9;
const float kMinus = -std::numeric_limits<float>::infinity();

std::shared_ptr<MLMultiArray> logitsOf(std::vector<float> values) {
  auto array = MLMultiArray::create({1, 1, static_cast<std::int64_t>(values.size())},
                                    MLMultiArrayDataType::float32);
  std::copy(values.begin(), values.end(), array->data<float>());
  return array;
}

DecodingOptions withTopK(std::int64_t topK) {
  DecodingOptions options;
  options.topK = topK;
  return options;
}

TEST(GreedyTokenSampler, TakesTheMostLikelyTokenAtTemperatureZero) {
  std::vector<float> values = {0, 1, 2, 1, 0, 0, 0, 5, 0, 0};
  auto logits = logitsOf(values);
  double sum = 0;
  for (const float v : values) sum += std::exp(v);
  for (const float temperature : {0.0f, -0.0f}) {
    GreedyTokenSampler sampler(temperature, kEot, withTopK(-3));
    const SamplingResult result = sampler.update({1, 2}, *logits, {-0.5f});
    EXPECT_EQ(result.tokens, (std::vector<std::int64_t>{1, 2, 7}));
    ASSERT_EQ(result.logProbs.size(), 2u);
    EXPECT_NEAR(result.logProbs[1], std::log(std::exp(5.0) / sum), 1e-5);
    EXPECT_FALSE(result.completed);
  }
}

TEST(GreedyTokenSampler, DrawsAmongTheTopKInProportion) {
  // At temperature 0.5 logits 0 and log 3 become probabilities 0.1 and 0.9.
  std::vector<float> values(10, kMinus);
  values[2] = 0;
  values[5] = std::log(3.0f);
  auto logits = logitsOf(values);
  GreedyTokenSampler sampler(0.5f, kEot, withTopK(5), 1234);
  constexpr int kDraws = 20000;
  int fives = 0;
  for (int i = 0; i < kDraws; ++i) {
    const auto drawn = sampler.sample(*logits);
    ASSERT_TRUE(drawn);
    ASSERT_TRUE(drawn->token == 2 || drawn->token == 5);
    EXPECT_NEAR(drawn->logprob, std::log(drawn->token == 5 ? 0.9 : 0.1), 1e-5);
    fives += drawn->token == 5;
  }
  // Chi-square with one degree of freedom, below its 0.999 quantile.
  const double expectedFives = 0.9 * kDraws;
  const double expectedTwos = 0.1 * kDraws;
  const double chiSquare = std::pow(fives - expectedFives, 2) / expectedFives +
                           std::pow(kDraws - fives - expectedTwos, 2) / expectedTwos;
  EXPECT_LT(chiSquare, 10.83);
}

TEST(GreedyTokenSampler, ClampsTopKToTheVocabulary) {
  auto logits = logitsOf({0, 3, 1});
  for (const std::int64_t topK : {0, -5, 1}) {
    GreedyTokenSampler sampler(1.0f, kEot, withTopK(topK), 7);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(sampler.sample(*logits)->token, 1) << topK;
  }
  GreedyTokenSampler wide(1.0f, kEot, withTopK(1000), 7);
  for (int i = 0; i < 50; ++i) EXPECT_LT(wide.sample(*logits)->token, 3);
}

TEST(GreedyTokenSampler, RefusesANegativeTemperature) {
  for (const float temperature : {-0.2f, std::nanf("")}) {
    try {
      GreedyTokenSampler(temperature, kEot, DecodingOptions{});
      ADD_FAILURE() << temperature;
    } catch (const ferrowind::WhisperError& error) {
      EXPECT_EQ(error.kind(), ferrowind::WhisperErrorKind::decodingFailed);
    }
  }
}

TEST(GreedyTokenSampler, EndsTheListAtTheEndTokenOrWhenNothingIsLeft) {
  GreedyTokenSampler sampler(0.0f, kEot, DecodingOptions{});
  std::vector<float> endLikely(10, 0.0f);
  endLikely[kEot] = 4;
  EXPECT_TRUE(sampler.update({}, *logitsOf(endLikely), {}).completed);

  const SamplingResult suppressed =
      sampler.update({4}, *logitsOf(std::vector<float>(10, kMinus)), {-1});
  EXPECT_EQ(suppressed.tokens, (std::vector<std::int64_t>{4, kEot}));
  EXPECT_TRUE(suppressed.completed);
  EXPECT_TRUE(std::isinf(suppressed.logProbs.back()));

  EXPECT_EQ(sampler.finalize({}, {}), (SamplingResult{{kEot}, {0.0f}, true}));
  EXPECT_EQ(sampler.finalize({3, kEot}, {-1, -2}), (SamplingResult{{3, kEot}, {-1, -2}, true}));
  EXPECT_EQ(sampler.finalize({3}, {-1}), (SamplingResult{{3, kEot}, {-1, 0}, true}));
}

TEST(GreedyTokenSampler, DrawsFromTheTemperedTopKAsAChiSquareTestAccepts) {
  const std::vector<float> values = {2.0f, -1.0f, 1.5f, 0.2f, 1.0f, 0.5f, 0.0f, -0.5f};
  auto logits = logitsOf(values);
  struct Case {
    float temperature;
    std::int64_t topK;
    double criticalValue;  // the chi-square distribution's 0.999 quantile for topK - 1 degrees
  };
  for (const Case& c : {Case{1.0f, 3, 13.82}, Case{0.7f, 5, 18.47}, Case{1.5f, 8, 24.32}}) {
    SCOPED_TRACE(::testing::Message() << "temperature " << c.temperature << ", topK " << c.topK);
    // The tempered softmax over the whole row, and the topK ids it favours.
    std::vector<double> probability(values.size());
    double sum = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
      sum += probability[i] = std::exp(values[i] / c.temperature);
    }
    for (double& p : probability) p /= sum;
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return values[a] > values[b]; });
    order.resize(static_cast<std::size_t>(c.topK));
    double kept = 0;
    for (std::size_t i : order) kept += probability[i];

    GreedyTokenSampler sampler(c.temperature, kEot, withTopK(c.topK), 99);
    constexpr int draws = 30000;
    std::vector<int> counts(values.size(), 0);
    for (int i = 0; i < draws; ++i) {
      const auto drawn = sampler.sample(*logits);
      ASSERT_TRUE(drawn);
      ++counts[static_cast<std::size_t>(drawn->token)];
      EXPECT_NEAR(drawn->logprob, std::log(probability[static_cast<std::size_t>(drawn->token)]),
                  1e-5);
    }
    double chiSquare = 0;
    int drawnInTopK = 0;
    for (std::size_t i : order) {
      const double expected = draws * probability[i] / kept;
      chiSquare += std::pow(counts[i] - expected, 2) / expected;
      drawnInTopK += counts[i];
    }
    EXPECT_EQ(drawnInTopK, draws);
    EXPECT_LT(chiSquare, c.criticalValue);
  }
}

}  // namespace
}  // namespace token_sampler_test
