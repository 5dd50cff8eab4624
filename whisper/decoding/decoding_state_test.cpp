#include "whisper/decoding/decoding_state.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/ml/ml_multi_array.h"
#include "whisper/core/ml_multi_array_helpers.h"
#include "whisper/decoding/constants.h"

namespace decoding_state_test {
namespace {

using larkspur::DecodingFallback;
using larkspur::DecodingInputs;
using larkspur::DecodingOptions;
using platform::ml::MLMultiArrayDataType;

constexpr std::int64_t kPositions = 8;

DecodingInputs smallInputs() {
  const auto f16 = [](std::vector<std::int64_t> shape, float value) {
    return ferrowind::initFilled(std::move(shape), MLMultiArrayDataType::float16, value);
  };
  const auto i32 = [](std::vector<std::int64_t> shape, std::int32_t value) {
    return ferrowind::initFilled(std::move(shape), MLMultiArrayDataType::int32, value);
  };
  return DecodingInputs({50258}, i32({1}, 0), i32({1}, 0), f16({1, 4, 1, kPositions}, 0),
                        f16({1, 4, 1, kPositions}, 0), f16({kPositions, 6}, 0),
                        i32({1, kPositions}, 7), f16({1, kPositions}, 5),
                        f16({1, 4, 1, kPositions}, 0), f16({1, 4, 1, kPositions}, 0));
}

std::vector<double> valuesOf(const platform::ml::MLMultiArray& array) {
  std::vector<double> values;
  for (std::int64_t i = 0; i < array.count(); ++i) values.push_back(array.value(i));
  return values;
}

TEST(DecodingInputs, ResetOpensThePrefilledPositionsAndWritesAtTheNext) {
  constexpr double kHidden = -10000;
  struct Case {
    std::int64_t p, n;
    std::vector<double> update, padding;
  };
  const std::vector<Case> cases = {
      {3, 8, {0, 0, 0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, kHidden, kHidden, kHidden, kHidden}},
      {0,
       8,
       {1, 0, 0, 0, 0, 0, 0, 0},
       {0, kHidden, kHidden, kHidden, kHidden, kHidden, kHidden, kHidden}},
      // Positions from N on are left as they were.
      {1, 4, {0, 1, 0, 0, 7, 7, 7, 7}, {0, 0, kHidden, kHidden, 5, 5, 5, 5}},
      {5, 3, {0, 0, 1, 7, 7, 7, 7, 7}, {0, 0, 0, 5, 5, 5, 5, 5}},
      {2, 0, {7, 7, 7, 7, 7, 7, 7, 7}, {5, 5, 5, 5, 5, 5, 5, 5}},
      // A context longer than the masks stops at their end.
      {3, 224, {0, 0, 0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, kHidden, kHidden, kHidden, kHidden}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.p) + ", " + std::to_string(c.n));
    DecodingInputs inputs = smallInputs();
    inputs.reset(c.p, c.n);
    EXPECT_EQ(inputs.cacheLength->value(0), c.p);
    EXPECT_EQ(valuesOf(*inputs.kvCacheUpdateMask), c.update);
    EXPECT_EQ(valuesOf(*inputs.decoderKeyPaddingMask), c.padding);
  }
}

TEST(DecodingInputs, ResetNeverWritesPastTheMasks) {
  // The update mask over memory with guard cells after it.
  std::vector<std::int32_t> memory(kPositions + 256, 7);
  DecodingInputs inputs = smallInputs();
  inputs.kvCacheUpdateMask = platform::ml::MLMultiArray::create(
      memory.data(), {1, kPositions}, MLMultiArrayDataType::int32, {kPositions, 1}, nullptr);
  inputs.reset(3, larkspur::Constants::maxTokenContext);
  inputs.reset(200, larkspur::Constants::maxTokenContext);
  for (std::size_t guard = kPositions; guard < memory.size(); ++guard) {
    ASSERT_EQ(memory[guard], 7) << guard;
  }
  EXPECT_EQ(valuesOf(*inputs.kvCacheUpdateMask), (std::vector<double>{0, 0, 0, 0, 0, 0, 0, 1}));
}

TEST(DecodingFallback, JudgesAWindowByTheFirstTestThatHolds) {
  DecodingOptions noThresholds;
  noThresholds.compressionRatioThreshold.reset();
  noThresholds.logProbThreshold.reset();
  noThresholds.firstTokenLogProbThreshold.reset();
  noThresholds.noSpeechThreshold.reset();
  struct Case {
    DecodingOptions options;
    bool firstTokenTooLow;
    float noSpeech, compression, avgLogProb;
    std::optional<DecodingFallback> verdict;
  };
  const std::vector<Case> cases = {
      {{}, true, 0, 10, 0, DecodingFallback{true, "firstTokenLogProbThreshold"}},
      {{}, false, 0.7f, 3.0f, -2.0f, DecodingFallback{false, "silence"}},
      {{}, false, 0, 2.4f, -1.0f, std::nullopt},
      {{}, false, 0, 2.5f, -2.0f, DecodingFallback{true, "compressionRatioThreshold"}},
      {{}, false, 0, 1.0f, -2.0f, DecodingFallback{true, "logProbThreshold"}},
      {{}, false, NAN, NAN, NAN, std::nullopt},
      {noThresholds, false, 1, 100, -100, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodingFallback::judge(c.options, c.firstTokenTooLow, c.noSpeech, c.compression,
                                      c.avgLogProb),
              c.verdict);
  }
}

}  // namespace
}  // namespace decoding_state_test
