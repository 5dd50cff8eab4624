#include "app/dictation/speech_gate_rule.h"

#include <gtest/gtest.h>

#include <limits>

namespace sayl {
namespace {

struct DetectionCase {
  SpeechDetection detection;
  bool accepted;
};

class SpeechGateRuleTest : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(SpeechGateRuleTest, AcceptsTwoActiveChunksOrOneConfidentChunk) {
  EXPECT_EQ(speechGateAccepts(GetParam().detection), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(Statistics, SpeechGateRuleTest,
                         ::testing::Values(DetectionCase{{0.3f, 2, 40}, true},
                                           DetectionCase{{0.79f, 1, 40}, false},
                                           DetectionCase{{0.8f, 0, 40}, true},
                                           DetectionCase{{0.0f, 0, 0}, false}));

struct EnergyCase {
  double voiced;
  float peak;
  double duration;
  bool accepted;
};

class EnergyFallbackTest : public ::testing::TestWithParam<EnergyCase> {};

TEST_P(EnergyFallbackTest, AcceptsVoicedTimeOrAClearPeakLongEnough) {
  const auto& c = GetParam();
  EXPECT_EQ(energyFallbackAccepts(c.voiced, c.peak, c.duration), c.accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, EnergyFallbackTest,
    ::testing::Values(EnergyCase{0.01, 0, 0.1, true}, EnergyCase{0, 0.004f, 0.2, true},
                      EnergyCase{0, 0.003f, 0.5, false}, EnergyCase{0, 0.001f, 0.55, true},
                      EnergyCase{0, 0.0009f, 5, false},
                      EnergyCase{0, std::numeric_limits<float>::quiet_NaN(), 5, false}));

TEST(StrictWindowTest, WritesBothBoundsAsDecimalsOrNone) {
  EXPECT_EQ(describeStrictWindow(std::nullopt), "none");
  EXPECT_EQ(describeStrictWindow(SecondsRange{0.25, 0.9}), "0.25-0.9");
  EXPECT_EQ(describeStrictWindow(SecondsRange{0, 1}), "0.0-1.0");
}

}  // namespace
}  // namespace sayl
