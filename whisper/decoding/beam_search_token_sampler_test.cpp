#include "whisper/decoding/beam_search_token_sampler.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/ml/ml_multi_array.h"

namespace beam_search_token_sampler_test {
namespace {

using larkspur::BeamSearchTokenSampler;

TEST(BeamSearchTokenSampler, AllowsBeamSizeTimesPatienceCandidatesAndRefusesFewerThanOne) {
  const struct {
    std::int64_t beamSize;
    float patience;
    std::optional<std::int64_t> maxCandidates;  // none: refused
    const char* refusal;
  } cases[] = {
      {5, 1.0f, 5, ""},
      {3, 1.5f, 4, ""},  // 4.5 cut toward zero
      {1, 1.0f, 1, ""},
      {5, 0.1f, std::nullopt, "Invalid beam size 5 or patience 0.1"},
      {0, 2.0f, std::nullopt, "Invalid beam size 0 or patience 2.0"},
      {5, std::numeric_limits<float>::quiet_NaN(), std::nullopt,
       "Invalid beam size 5 or patience nan"},
      {5, std::numeric_limits<float>::infinity(), std::nullopt,
       "Invalid beam size 5 or patience inf"},
  };
  for (const auto& c : cases) {
    if (c.maxCandidates) {
      const BeamSearchTokenSampler sampler(c.beamSize, 50257, c.patience);
      EXPECT_EQ(sampler.maxCandidates(), *c.maxCandidates) << c.beamSize << " " << c.patience;
      EXPECT_EQ(sampler.beamSize(), c.beamSize);
      EXPECT_EQ(sampler.patience(), c.patience);
      EXPECT_EQ(sampler.eotToken(), 50257);
      EXPECT_TRUE(sampler.finishedSequences().empty());
      continue;
    }
    try {
      BeamSearchTokenSampler(c.beamSize, 50257, c.patience);
      ADD_FAILURE() << "accepted " << c.refusal;
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), c.refusal);
    }
  }
}

TEST(BeamSearchTokenSampler, ResetForgetsFinishedSequencesAndSamplingIsRefused) {
  BeamSearchTokenSampler sampler(5, 50257, 1.0f);
  sampler.setFinishedSequences({-0.5f, -1.25f});
  sampler.reset();
  EXPECT_TRUE(sampler.finishedSequences().empty());

  const auto logits =
      platform::ml::MLMultiArray::create({1, 1, 4}, platform::ml::MLMultiArrayDataType::float32);
  try {
    sampler.update({1, 2}, *logits, {0.0f, -0.1f});
    ADD_FAILURE() << "sampled";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "Not implemented: update(tokens:logits:logProbs:)");
  }
  try {
    sampler.finalize({1, 2}, {0.0f, -0.1f});
    ADD_FAILURE() << "finalized";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "Not implemented: finalize(tokens:logProbs:)");
  }
}

}  // namespace
}  // namespace beam_search_token_sampler_test
