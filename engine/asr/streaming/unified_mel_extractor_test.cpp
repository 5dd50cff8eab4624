#include "engine/asr/streaming/unified_mel_extractor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/ml/ml_multi_array.h"

namespace corvane {
namespace {

constexpr int unifiedWindow = 107520;

double melAt(const platform::ml::MLMultiArray& mel, int band, int frame) {
  const std::int64_t index[] = {0, band, frame};
  return mel.value(index);
}

TEST(UnifiedMelExtractorTest, NormalisesEachBandOverTheValidFramesAndZeroesTheRest) {
  UnifiedMelExtractor extractor(128, unifiedWindow);
  ASSERT_EQ(extractor.totalFrames(), 673);
  std::mt19937 random(3);
  std::normal_distribution<float> noise(0, 0.1f);
  const int validSamples = 30000;
  std::vector<float> window(unifiedWindow, 0.0f);
  for (int i = 0; i < validSamples; ++i) {
    window[i] = noise(random) + 0.3f * static_cast<float>(std::sin(i * 0.05));
  }
  const UnifiedMelExtractor::Features features = extractor.extract(window, validSamples);
  ASSERT_EQ(features.mel->shape(), (std::vector<std::int64_t>{1, 128, 673}));
  const int valid = validSamples / 160;
  EXPECT_EQ(features.melLength->value(0), valid);
  for (int band : {0, 17, 64, 127}) {
    double sum = 0;
    double squares = 0;
    for (int t = 0; t < valid; ++t) sum += melAt(*features.mel, band, t);
    for (int t = 0; t < valid; ++t) squares += std::pow(melAt(*features.mel, band, t), 2);
    EXPECT_NEAR(sum / valid, 0, 1e-4) << band;
    EXPECT_NEAR(std::sqrt(squares / (valid - 1)), 1, 1e-3) << band;
    for (int t = valid; t < 673; t += 37) EXPECT_EQ(melAt(*features.mel, band, t), 0) << t;
  }
}

TEST(UnifiedMelExtractorTest, AWindowWithoutAWholeFrameOfAudioIsAllZero) {
  UnifiedMelExtractor extractor(128, unifiedWindow);
  std::vector<float> window(unifiedWindow, 0.0f);
  for (int i = 0; i < 300; ++i) window[i] = 0.5f * static_cast<float>(std::sin(i * 0.3));
  struct Case {
    int validSamples;
    int melLength;
  };
  for (const Case c : {Case{0, 0}, Case{159, 0}, Case{160, 1}, Case{300, 1}}) {
    SCOPED_TRACE(c.validSamples);
    const UnifiedMelExtractor::Features features = extractor.extract(window, c.validSamples);
    EXPECT_EQ(features.melLength->value(0), c.melLength);
    // One valid frame normalises with divisor 1: it becomes 0 in every band.
    for (int band = 0; band < 128; band += 9) EXPECT_EQ(melAt(*features.mel, band, 0), 0);
  }
  EXPECT_THROW(extractor.extract(std::vector<float>(100), 100), std::invalid_argument);
}

}  // namespace
}  // namespace corvane
