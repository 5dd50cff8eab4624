#include "engine/asr/streaming/rnnt_decoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <utility>

#include "engine/asr/streaming/rnnt_decoder_error.h"
#include "engine/asr/streaming/testing/eou_scripted_models.h"
#include "engine/foundation/asr_error.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {
namespace rnnt_decoder_test {

using testing::EouScriptedModels;

constexpr int kBlank = RnntDecoder::blankId;
constexpr int kEou = RnntDecoder::eouId;

// The joint's answers: for each (frame, last token) the token to predict; blank otherwise.
EouScriptedModels::JointScript answers(std::map<std::pair<int, int>, int> table) {
  return [table = std::move(table)](int frame, int lastToken) {
    const auto found = table.find({frame, lastToken});
    return found != table.end() ? found->second : kBlank;
  };
}

std::filesystem::path scriptedFolder(const char* name) {
  return std::filesystem::path("/scripted/rnnt") / name;
}

struct DecoderUnderTest {
  explicit DecoderUnderTest(const char* name, EouScriptedModels::JointScript script,
                            EouScriptedModels::Options options = {}, bool fused = false)
      : models(scriptedFolder(name), std::move(script), options),
        decoder(models.decoder(), models.joint(), fused ? models.fused() : nullptr) {}

  EouScriptedModels models;
  RnntDecoder decoder;
};

TEST(RnntDecoderTest, StartsFromTheBlankAndAZeroState) {
  DecoderUnderTest t("initial", answers({}));
  EXPECT_EQ(t.decoder.lastToken(), kBlank);
  ASSERT_EQ(t.decoder.hState()->shape(), (std::vector<std::int64_t>{1, 1, 640}));
  for (std::int64_t i = 0; i < t.decoder.hState()->count(); ++i) {
    ASSERT_EQ(t.decoder.hState()->value(i), 0.0);
    ASSERT_EQ(t.decoder.cState()->value(i), 0.0);
  }
}

TEST(RnntDecoderTest, DecodesTheValidFramesOnly) {
  struct Case {
    const char* name;
    int start;
    std::optional<int> valid;
    std::vector<int> tokens;
    std::vector<int> frames;
  };
  const Case cases[] = {
      {"all frames", 0, std::nullopt, {10, 11, 12, 13}, {0, 1, 2, 3}},
      {"more than there are", 0, 9, {10, 11, 12, 13}, {0, 1, 2, 3}},
      {"two valid", 0, 2, {10, 11}, {0, 1}},
      {"from frame 2", 2, std::nullopt, {12, 13}, {2, 3}},
      {"start at the limit", 2, 2, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecoderUnderTest t(c.name, [](int frame, int lastToken) {
      return lastToken == 10 + frame ? kBlank : 10 + frame;
    });
    const auto result = t.decoder.decode(*EouScriptedModels::encoderOutput(4, 0), c.start, c.valid);
    EXPECT_EQ(result.tokenIds, c.tokens);
    EXPECT_EQ(result.tokenFrames, c.frames);
    EXPECT_FALSE(result.eouDetected);
    if (c.tokens.empty()) {
      EXPECT_EQ(t.models.jointPredictions(), 0);
    }
  }
}

TEST(RnntDecoderTest, EmitsAtMostTwoTokensPerFrame) {
  DecoderUnderTest t("two per frame", answers({{{0, kBlank}, 5}, {{0, 5}, 6}, {{0, 6}, 7}}));
  const auto result = t.decoder.decode(*EouScriptedModels::encoderOutput(1, 0), 0);
  EXPECT_EQ(result.tokenIds, (std::vector<int>{5, 6}));
  EXPECT_EQ(result.tokenFrames, (std::vector<int>{0, 0}));
  EXPECT_EQ(t.models.jointPredictions(), 2);
  EXPECT_EQ(t.decoder.lastToken(), 6);
  EXPECT_EQ(t.decoder.hState()->value(0), 2.0) << "the state advanced once per token";
}

TEST(RnntDecoderTest, EndOfUtteranceStopsTheWindowAndKeepsTheStateOfTheTokensBeforeIt) {
  DecoderUnderTest t("eou", answers({{{0, kBlank}, 5}, {{1, 5}, kEou}, {{2, 5}, 9}}));
  const auto result = t.decoder.decode(*EouScriptedModels::encoderOutput(3, 0), 0);
  EXPECT_EQ(result.tokenIds, std::vector<int>{5});
  EXPECT_TRUE(result.eouDetected);
  EXPECT_EQ(t.models.jointPredictions(), 3) << "frame 2 is never decoded";
  EXPECT_EQ(t.decoder.lastToken(), 5);
  EXPECT_EQ(t.decoder.hState()->value(0), 1.0);

  // The next window carries on from the last token: nothing was reset.
  const auto next = t.decoder.decode(*EouScriptedModels::encoderOutput(1, 2), 0);
  EXPECT_EQ(next.tokenIds, std::vector<int>{9});
}

TEST(RnntDecoderTest, EndOfUtteranceOnTheFirstPredictionLeavesEverythingAsItWas) {
  DecoderUnderTest t("eou first", answers({{{0, kBlank}, kEou}}));
  const auto result = t.decoder.decode(*EouScriptedModels::encoderOutput(2, 0), 0);
  EXPECT_TRUE(result.tokenIds.empty());
  EXPECT_TRUE(result.eouDetected);
  EXPECT_EQ(t.decoder.lastToken(), kBlank);
}

TEST(RnntDecoderTest, OnlyTheLastDecoderTimeStepReachesTheJoint) {
  for (const int steps : {1, 3}) {
    SCOPED_TRACE(steps);
    EouScriptedModels::Options options;
    options.decoderTimeSteps = steps;
    DecoderUnderTest t(steps == 1 ? "one step" : "three steps",
                       answers({{{0, kBlank}, 5}, {{1, 5}, 6}}), options);
    const auto result = t.decoder.decode(*EouScriptedModels::encoderOutput(2, 0), 0);
    EXPECT_EQ(result.tokenIds, (std::vector<int>{5, 6}));
    for (const auto& shape : t.models.decoderStepShapes()) {
      EXPECT_EQ(shape, (std::vector<std::int64_t>{1, 640, 1}));
    }
  }
}

TEST(RnntDecoderTest, FusedModelDecodesInOnePredictionPerStep) {
  DecoderUnderTest t("fused", answers({{{0, kBlank}, 5}, {{0, 5}, 6}, {{1, 6}, kBlank}}), {}, true);
  const auto result = t.decoder.decode(*EouScriptedModels::encoderOutput(2, 0), 0);
  EXPECT_EQ(result.tokenIds, (std::vector<int>{5, 6}));
  EXPECT_EQ(t.models.fusedPredictions(), 3);
  EXPECT_EQ(t.models.decoderPredictions(), 0);
  EXPECT_EQ(t.models.jointPredictions(), 0);
  EXPECT_EQ(t.decoder.lastToken(), 6);
}

TEST(RnntDecoderTest, FusedOutputWithoutTheCellStateNamesIt) {
  EouScriptedModels::Options options;
  options.fusedOmitsCOut = true;
  DecoderUnderTest t("fused without c", answers({{{0, kBlank}, 5}}), options, true);
  try {
    t.decoder.decode(*EouScriptedModels::encoderOutput(1, 0), 0);
    FAIL() << "expected missingOutput";
  } catch (const RnntDecoderError& error) {
    EXPECT_EQ(error.kind(), RnntDecoderErrorKind::missingOutput);
    EXPECT_STREQ(error.what(), "RNNT decoder missing expected output: c_out");
  }
}

TEST(RnntDecoderTest, AFailedWindowLeavesTheStateAsItWas) {
  DecoderUnderTest t("failure", answers({{{0, kBlank}, 5}, {{1, 5}, 6}, {{2, 6}, 7}}));
  t.models.failJointWhen([](int frame, int) { return frame == 2; });
  EXPECT_THROW(t.decoder.decode(*EouScriptedModels::encoderOutput(3, 0), 0), std::runtime_error);
  EXPECT_EQ(t.decoder.lastToken(), kBlank);
  EXPECT_EQ(t.decoder.hState()->value(0), 0.0);

  // The retry decodes the window's tokens once, from where the stream stood.
  t.models.failJointWhen(nullptr);
  const auto retry = t.decoder.decode(*EouScriptedModels::encoderOutput(3, 0), 0);
  EXPECT_EQ(retry.tokenIds, (std::vector<int>{5, 6, 7}));
}

TEST(RnntDecoderTest, AnEncoderOutputOfAnotherRankIsRefused) {
  DecoderUnderTest t("rank", answers({}));
  const auto flat =
      platform::ml::MLMultiArray::create({4}, platform::ml::MLMultiArrayDataType::float32);
  EXPECT_THROW(t.decoder.decode(*flat, 0), ASRError);
  EXPECT_EQ(t.models.jointPredictions(), 0);
}

TEST(RnntDecoderTest, ResetReturnsToTheInitialState) {
  DecoderUnderTest t("reset", answers({{{0, kBlank}, 5}}));
  t.decoder.decode(*EouScriptedModels::encoderOutput(1, 0), 0);
  ASSERT_EQ(t.decoder.lastToken(), 5);
  t.decoder.reset();
  EXPECT_EQ(t.decoder.lastToken(), kBlank);
  EXPECT_EQ(t.decoder.hState()->value(0), 0.0);
}

TEST(RnntDecoderTest, EncoderStepsAreReadThroughTheStrides) {
  // A [1, 2, 3] view over padded rows: element (0, i, t) at t × 1 + i × 4.
  std::vector<float> storage{0, 1, 2, -9, 10, 11, 12, -9};
  const auto padded = platform::ml::MLMultiArray::create(
      storage.data(), {1, 2, 3}, platform::ml::MLMultiArrayDataType::float32, {8, 4, 1}, nullptr);
  const auto step = RnntDecoder::extractEncoderStep(*padded, 2, 2);
  ASSERT_EQ(step->shape(), (std::vector<std::int64_t>{1, 2, 1}));
  EXPECT_EQ(step->value(0), 2.0);
  EXPECT_EQ(step->value(1), 12.0);
}

}  // namespace rnnt_decoder_test
}  // namespace corvane
