#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engine/asr/parakeet/asr_manager.h"
#include "engine/asr/parakeet/testing/recognizer_fixture.h"
#include "engine/asr/parakeet/testing/scripted_parakeet_models.h"

namespace corvane {
namespace {

using testing::ScriptedParakeetModels;

// Sets TDT_EMISSION_DELAY_FRAMES (or clears it) for one test.
class EmissionDelay {
 public:
  explicit EmissionDelay(const char* value) {
    if (value) {
      ::setenv("TDT_EMISSION_DELAY_FRAMES", value, 1);
    } else {
      ::unsetenv("TDT_EMISSION_DELAY_FRAMES");
    }
  }
  ~EmissionDelay() { ::unsetenv("TDT_EMISSION_DELAY_FRAMES"); }
};

class AsrManagerTokenTimingsTest : public ::testing::Test {
 protected:
  AsrManagerTokenTimingsTest() : manager_(ASRConfig{}, scripted_.models()) {}

  std::vector<TokenTiming> timings(std::vector<int> ids, std::vector<int> frames,
                                   std::vector<float> confidences, std::vector<int> durations) {
    return manager_.buildTokenTimings(ids, frames, confidences, durations);
  }

  ScriptedParakeetModels scripted_{AsrModelVersion::v3};
  AsrManager manager_;
};

TEST_F(AsrManagerTokenTimingsTest, TranscriptConfidenceIsTheClampedMean) {
  struct Case {
    int tokenCount;
    bool isEmpty;
    std::vector<float> confidences;
    float expected;
  };
  const testing::DebugLogCapture log;  // the last case warns
  const Case cases[] = {
      {3, true, {0.9f, 0.9f, 0.9f}, 0.1f}, {3, false, {0.2f, 0.4f, 0.9f}, 0.5f},
      {2, false, {1.0f, 1.0f}, 1.0f},      {2, false, {0.01f, 0.05f}, 0.1f},
      {2, false, {NAN, 0.5f}, 0.1f},       {0, false, {}, 0.5f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(manager_.calculateConfidence(c.tokenCount, c.isEmpty, c.confidences),
                    c.expected)
        << c.tokenCount;
  }
}

TEST_F(AsrManagerTokenTimingsTest, MismatchedConfidencesWarnAndGiveOneHalf) {
  const testing::DebugLogCapture log;
  EXPECT_FLOAT_EQ(manager_.calculateConfidence(2, false, std::vector{0.9f}), 0.5f);
  EXPECT_EQ(
      log.messages("ASR"),
      std::vector<std::string>{"Expected token confidences but got none - this should not happen"});
}

TEST_F(AsrManagerTokenTimingsTest, ListsThatDoNotLineUpGiveNoTimings) {
  const EmissionDelay delay(nullptr);
  EXPECT_TRUE(timings({}, {}, {}, {}).empty());
  EXPECT_TRUE(timings({8, 9}, {10}, {0.9f, 0.9f}, {1, 1}).empty());
  EXPECT_TRUE(timings({8, 9}, {10, 13}, {0.9f}, {}).empty());
  // A short duration list drops the tokens it does not cover.
  EXPECT_EQ(timings({8, 9}, {10, 13}, {0.9f, 0.8f}, {2}).size(), 1u);
}

TEST_F(AsrManagerTokenTimingsTest, EndsComeFromDurationsElseFromTheNextStart) {
  const EmissionDelay delay(nullptr);
  const auto plain = timings({8, 9}, {10, 13}, {0.9f, 0.8f}, {});
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0].token, " w8");
  EXPECT_DOUBLE_EQ(plain[0].startTime, 0.72);
  EXPECT_DOUBLE_EQ(plain[0].endTime, 0.96);
  EXPECT_DOUBLE_EQ(plain[1].startTime, 0.96);
  EXPECT_DOUBLE_EQ(plain[1].endTime, 1.04);
  EXPECT_FLOAT_EQ(plain[1].confidence, 0.8f);

  const auto timed = timings({8, 9}, {10, 13}, {0.9f, 0.8f}, {4, 0});
  EXPECT_DOUBLE_EQ(timed[0].endTime, 0.72 + 4 * 0.08);
  EXPECT_DOUBLE_EQ(timed[1].startTime, 0.96);
  EXPECT_DOUBLE_EQ(timed[1].endTime, 1.04);
}

TEST_F(AsrManagerTokenTimingsTest, EmissionDelayComesFromTheEnvironment) {
  struct Case {
    const char* value;
    int frame;
    double start;
  };
  const Case cases[] = {
      {nullptr, 0, 0.0}, {"0", 0, 0.0},  {"-2", 10, 0.96}, {"+2", 10, 0.64},
      {"abc", 10, 0.72}, {"", 10, 0.72}, {"3x", 10, 0.72}, {"99999999999999999999", 10, 0.72},
  };
  for (const Case& c : cases) {
    const EmissionDelay delay(c.value);
    const auto result = timings({8}, {c.frame}, {0.9f}, {});
    ASSERT_EQ(result.size(), 1u);
    EXPECT_DOUBLE_EQ(result[0].startTime, c.start) << (c.value ? c.value : "(unset)");
  }
}

TEST_F(AsrManagerTokenTimingsTest, SameFrameTokensKeepTheirOrderAndUnknownIdsAreNamed) {
  const EmissionDelay delay(nullptr);
  const auto result = timings({9, 42000, 8}, {20, 12, 12}, {0.9f, 0.8f, 0.7f}, {});
  ASSERT_EQ(result.size(), 3u);
  EXPECT_EQ(result[0].token, "token_42000");
  EXPECT_EQ(result[1].token, " w8");
  EXPECT_EQ(result[2].tokenId, 9);
  EXPECT_DOUBLE_EQ(result[0].startTime, result[1].startTime);
  EXPECT_GE(result[0].endTime, result[0].startTime + 0.08 - 1e-12);
}

}  // namespace
}  // namespace corvane
