#include "engine/tts/chatterbox/token_sampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/tts/frontend/split_mix64.h"

namespace corvane {
namespace token_sampling_test {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

TEST(SplitMix64Test, MatchesThePublishedReferenceOutputs) {
  std::uint64_t state = 1234567;
  const std::vector<std::uint64_t> expected{6457827717110365317ULL, 3203168211198807973ULL,
                                            9817491932198370423ULL, 4593380528125082431ULL,
                                            16408922859458223821ULL};
  for (std::uint64_t value : expected) EXPECT_EQ(splitMix64Next(state), value);
  std::uint64_t uniformState = 1234567;
  EXPECT_EQ(splitMix64Uniform(uniformState), static_cast<double>(expected[0] >> 11) * 0x1.0p-53);
}

// Pearson's statistic of `draws` counts against `probabilities`.
double chiSquare(const std::vector<int>& counts, const std::vector<double>& probabilities,
                 int draws) {
  double statistic = 0;
  for (std::size_t index = 0; index < counts.size(); ++index) {
    const double expected = probabilities[index] * draws;
    if (expected == 0) {
      EXPECT_EQ(counts[index], 0) << index;
      continue;
    }
    statistic += (counts[index] - expected) * (counts[index] - expected) / expected;
  }
  return statistic;
}

std::vector<double> softmaxOf(const std::vector<double>& logits) {
  double sum = 0;
  std::vector<double> p;
  for (double logit : logits) sum += std::exp(logit);
  for (double logit : logits) p.push_back(std::exp(logit) / sum);
  return p;
}

// The 0.999 quantiles of chi-square with 3 and 4 degrees of freedom.
constexpr double kChiSquare999Df3 = 16.266;
constexpr double kChiSquare999Df4 = 18.467;

TEST(TokenSamplingTest, BothSamplersDrawFromTheirDistributions) {
  constexpr int kDraws = 20000;
  const std::vector<float> logits{0.5F, -1.0F, 2.0F, 0.0F, 1.0F};
  const std::vector<double> plain = softmaxOf({0.5, -1.0, 2.0, 0.0, 1.0});
  // Temperature 2 and penalty 2 on id 2 (2.0 / 2, then / 2): the draw follows
  // softmax(0.25, -0.5, 0.5, 0, 0.5).
  const std::vector<double> tempered = softmaxOf({0.25, -0.5, 0.5, 0.0, 0.5});
  std::vector<int> multilingual(5, 0);
  std::vector<int> multilingualTempered(5, 0);
  std::vector<int> nano(5, 0);
  std::uint64_t state = 99;
  TokenSamplingScratch scratch;
  const std::vector<int> history{2, 2};
  for (int draw = 0; draw < kDraws; ++draw) {
    std::vector<float> a = logits;
    ++multilingual[sampleMultilingualToken(a, {}, state, 1.0F, 1.0F, 0.0F, 1.0F, scratch)];
    std::vector<float> b = logits;
    ++multilingualTempered[sampleMultilingualToken(b, history, state, 2.0F, 2.0F, 0.0F, 1.0F,
                                                   scratch)];
    std::vector<float> c = logits;
    ++nano[sampleNanoToken(c, {}, 0, 1.0F, 1.0F, 1.0F, state, scratch)];
  }
  EXPECT_LT(chiSquare(multilingual, plain, kDraws), kChiSquare999Df4);
  EXPECT_LT(chiSquare(multilingualTempered, tempered, kDraws), kChiSquare999Df4);
  EXPECT_LT(chiSquare(nano, plain, kDraws), kChiSquare999Df4);

  // Nano top-k 3 keeps 2.0, 1.0 and 0.5; the penalty 2 on id 4 makes it 0.5.
  std::vector<int> nanoCut(5, 0);
  const std::vector<double> cut = softmaxOf({0.5, -kInfinity, 2.0, -kInfinity, 0.5});
  for (int draw = 0; draw < kDraws; ++draw) {
    std::vector<float> c = logits;
    ++nanoCut[sampleNanoToken(c, std::vector<int>{4}, 3, 1.0F, 1.0F, 2.0F, state, scratch)];
  }
  EXPECT_LT(chiSquare(nanoCut, cut, kDraws), kChiSquare999Df3);
}

TEST(TokenSamplingTest, MultilingualStepsLeaveTheFinalProbabilities) {
  TokenSamplingScratch scratch;
  std::uint64_t state = 7;
  // Penalty 2 on ids 6561 and 42 once each; both stay above min-p.
  std::vector<float> logits(8194, -kInfinity);
  logits[42] = 3.0F;
  logits[43] = -3.0F;
  logits[6561] = 3.0F;
  sampleMultilingualToken(logits, std::vector<int>{6561, 42, 42, 43}, state, 1.0F, 2.0F, 0.0F, 1.0F,
                          scratch);
  const double p42 = std::exp(1.5), p43 = std::exp(-6.0);
  EXPECT_NEAR(logits[42], p42 / (2 * p42 + p43), 1e-6);
  EXPECT_NEAR(logits[43], p43 / (2 * p42 + p43), 1e-6);

  // Top-p 0.9 over 0.5, 0.3, 0.15, 0.05 keeps three, renormalised by 0.95.
  std::vector<float> nucleus{std::log(0.15F), std::log(0.5F), std::log(0.05F), std::log(0.3F)};
  sampleMultilingualToken(nucleus, {}, state, 1.0F, 1.0F, 0.0F, 0.9F, scratch);
  EXPECT_NEAR(nucleus[0], 0.15 / 0.95, 1e-6);
  EXPECT_NEAR(nucleus[1], 0.5 / 0.95, 1e-6);
  EXPECT_EQ(nucleus[2], 0.0F);

  // Min-p 0.05 drops what is under 5 % of the most likely.
  std::vector<float> small{0.0F, std::log(0.04F), std::log(0.06F)};
  sampleMultilingualToken(small, {}, state, 1.0F, 1.0F, 0.05F, 1.0F, scratch);
  EXPECT_EQ(small[1], 0.0F);
  EXPECT_GT(small[2], 0.0F);

  // Temperature 0 or below is near-greedy; a forced stop survives any sane temperature.
  for (float temperature : {0.0F, -1.0F}) {
    std::vector<float> greedy{1.0F, 1.01F, 0.99F};
    EXPECT_EQ(sampleMultilingualToken(greedy, {}, state, temperature, 1.0F, 0.0F, 1.0F, scratch),
              1);
  }
  std::vector<float> forced(8194, -32768.0F);
  forced[6562] = 32768.0F;
  EXPECT_EQ(sampleMultilingualToken(forced, {}, state, 500.0F, 2.0F, 0.05F, 1.0F, scratch), 6562);
}

TEST(TokenSamplingTest, NanoCutsKeepTiesAndTheMostProbable) {
  TokenSamplingScratch scratch;
  std::uint64_t state = 3;
  // Top-k 2 with a tie at the threshold keeps three.
  std::vector<float> tied{1.0F, 3.0F, 1.0F, 0.0F};
  sampleNanoToken(tied, {}, 2, 1.0F, 1.0F, 1.0F, state, scratch);
  EXPECT_GT(tied[0], 0.0F);
  EXPECT_GT(tied[2], 0.0F);
  EXPECT_EQ(tied[3], 0.0F);
  // Top-p 0 or below leaves the single most probable token.
  for (float topP : {0.0F, -1.0F}) {
    std::vector<float> scores{1.0F, 3.0F, 2.9F};
    EXPECT_EQ(sampleNanoToken(scores, {}, 0, 1.0F, topP, 1.0F, state, scratch), 1);
  }
  // A NaN score neither breaks the cuts' ordering nor gets drawn.
  std::vector<float> withNan{std::numeric_limits<float>::quiet_NaN(), 2.0F, 1.0F, 0.5F};
  EXPECT_EQ(sampleNanoToken(withNan, {}, 1, 1.0F, 0.5F, 1.0F, state, scratch), 1);
  std::vector<float> none;
  EXPECT_EQ(sampleNanoToken(none, {}, 0, 1.0F, 1.0F, 1.0F, state, scratch), 0);
}

TEST(TokenSamplingTest, TheSameSeedRepeatsAndAdvancesOneStep) {
  TokenSamplingScratch scratch;
  const std::vector<float> logits{0.1F, 0.2F, 0.3F, 0.4F, 0.5F, 0.6F};
  std::vector<int> first;
  std::vector<int> second;
  for (std::vector<int>* run : {&first, &second}) {
    std::uint64_t state = 2024;
    for (int draw = 0; draw < 50; ++draw) {
      std::vector<float> a = logits;
      run->push_back(sampleMultilingualToken(a, *run, state, 0.8F, 2.0F, 0.05F, 0.9F, scratch));
      std::vector<float> b = logits;
      run->push_back(sampleNanoToken(b, *run, 4, 0.8F, 0.95F, 1.2F, state, scratch));
    }
    std::uint64_t expected = 2024;
    for (int step = 0; step < 100; ++step) splitMix64Next(expected);
    EXPECT_EQ(state, expected);
  }
  EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace token_sampling_test
}  // namespace corvane
