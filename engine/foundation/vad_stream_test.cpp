#include "engine/foundation/vad_stream.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <vector>

namespace corvane {
namespace {

constexpr VadThresholds kDefaults{0.85f, 0.70f};

struct Step {
  float probability;
  std::optional<VadStreamEvent::Kind> event;
  std::int64_t sampleIndex = 0;
  std::optional<std::int64_t> tempEndSample = std::nullopt;
};

struct StreamCase {
  const char* name;
  std::vector<Step> steps;
};

// Feeds 4,096-sample chunks with the default configuration and checks each step.
TEST(VadStreamTest, StartsAndEndsSpeechWithHysteresis) {
  using Kind = VadStreamEvent::Kind;
  const StreamCase cases[] = {
      {"speech on the first chunk starts at 0",
       {{0.9f, Kind::speechStart, 0}, {0.95f, std::nullopt}}},
      {"speech start moves back by the padding",
       {{0.1f, std::nullopt}, {0.9f, Kind::speechStart, 4096 - 1600}}},
      {"the fourth silent chunk ends speech after the first silent chunk plus padding",
       {{0.9f, Kind::speechStart, 0},
        {0.9f, std::nullopt},
        {0.2f, std::nullopt, 0, 12288},
        {0.2f, std::nullopt, 0, 12288},
        {0.2f, std::nullopt, 0, 12288},
        {0.2f, Kind::speechEnd, 8192 + 1600}}},
      {"a probability between the thresholds keeps the pending silence",
       {{0.9f, Kind::speechStart, 0},
        {0.5f, std::nullopt, 0, 8192},
        {0.8f, std::nullopt, 0, 8192},
        {0.5f, std::nullopt, 0, 8192},
        {0.5f, Kind::speechEnd, 4096 + 1600}}},
      {"speech clears the pending silence",
       {{0.9f, Kind::speechStart, 0},
        {0.5f, std::nullopt, 0, 8192},
        {0.9f, std::nullopt},
        {0.5f, std::nullopt, 0, 16384}}},
      {"silence before any speech does nothing",
       {{0.1f, std::nullopt}, {0.1f, std::nullopt}, {0.1f, std::nullopt}, {0.1f, std::nullopt}}},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    VadStreamState state = VadStreamState::initial();
    std::int64_t fed = 0;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const Step& step = c.steps[i];
      const VadStreamResult result =
          advanceVadStream(state, step.probability, 4096, VadState{}, kDefaults,
                           VadSegmentationConfig::defaultConfig(), false, 1);
      fed += 4096;
      EXPECT_EQ(result.probability, step.probability);
      EXPECT_EQ(result.state.processedSamples, fed);
      EXPECT_EQ(result.state.tempEndSample, step.tempEndSample);
      ASSERT_EQ(result.event.has_value(), step.event.has_value());
      if (step.event) {
        EXPECT_EQ(result.event->kind, *step.event);
        EXPECT_EQ(result.event->sampleIndex, step.sampleIndex);
        EXPECT_FALSE(result.event->time.has_value());
      }
      state = result.state;
    }
  }
}

TEST(VadStreamTest, EventTimesRoundHalfAwayFromZero) {
  VadStreamState state;
  state.processedSamples = 20000 + 1600;
  const auto result = advanceVadStream(state, 0.9f, 4096, VadState{}, kDefaults,
                                       VadSegmentationConfig::defaultConfig(), true, 1);
  ASSERT_TRUE(result.event.has_value());
  EXPECT_EQ(result.event->sampleIndex, 20000);
  EXPECT_DOUBLE_EQ(*result.event->time, 1.3);

  const auto finer = advanceVadStream(state, 0.9f, 4096, VadState{}, kDefaults,
                                      VadSegmentationConfig::defaultConfig(), true, 3);
  EXPECT_DOUBLE_EQ(*finer.event->time, 1.25);
}

TEST(VadStreamTest, CarriesTheModelStateAndRefusesBadInput) {
  VadState modelState;
  modelState.hiddenState[0] = 7;
  const auto result = advanceVadStream(VadStreamState::initial(), 0.1f, 100, modelState, kDefaults,
                                       VadSegmentationConfig::defaultConfig(), false, 1);
  EXPECT_EQ(result.state.modelState, modelState);
  EXPECT_EQ(result.state.processedSamples, 100);

  VadStreamState full;
  full.processedSamples = std::numeric_limits<std::int64_t>::max();
  EXPECT_THROW(advanceVadStream(full, 0.1f, 1, VadState{}, kDefaults,
                                VadSegmentationConfig::defaultConfig(), false, 1),
               std::overflow_error);
  VadSegmentationConfig invalid;
  invalid.speechPadding = -1;
  EXPECT_THROW(advanceVadStream(VadStreamState::initial(), 0.1f, 1, VadState{}, kDefaults, invalid,
                                false, 1),
               std::invalid_argument);
}

}  // namespace
}  // namespace corvane
