#include "engine/asr/parakeet/tdt_model_inference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/asr/parakeet/encoder_frame_view.h"
#include "engine/asr/parakeet/joint_decision.h"
#include "engine/asr/parakeet/reusable_joint_input_provider.h"
#include "engine/asr/parakeet/testing/processing_failure.h"
#include "engine/asr/parakeet/testing/tdt_scripted_models.h"
#include "engine/foundation/ane_memory_utils.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/testing/scripted_model.h"

namespace corvane {
namespace {

using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using testing::failureText;
using testing::ScriptedJointAnswer;
using testing::ScriptedJointLayout;
using testing::TdtScriptedModels;

std::shared_ptr<MLMultiArray> countingProjection(std::vector<std::int64_t> shape,
                                                 MLMultiArrayDataType type) {
  auto projection = MLMultiArray::create(std::move(shape), type);
  for (std::int64_t i = 0; i < projection->count(); ++i) projection->setValue(i, i);
  return projection;
}

TEST(PrepareDecoderStepTest, CopiesEitherProjectionLayoutIntoTheStep) {
  for (const auto& shape :
       {std::vector<std::int64_t>{1, 1, 640}, std::vector<std::int64_t>{1, 640, 1}}) {
    const auto projection = countingProjection(shape, MLMultiArrayDataType::float32);
    const auto step = prepareDecoderStep(*projection);
    ASSERT_EQ(step->shape(), (std::vector<std::int64_t>{1, 640, 1}));
    // The step is laid out for the Neural Engine: its hidden values lie 16 elements apart.
    EXPECT_EQ(step->strides()[1], 16);
    for (int i = 0; i < 640; ++i) ASSERT_EQ(step->value(i), i) << i;

    const auto destination = MLMultiArray::create({1, 640, 1}, MLMultiArrayDataType::float32);
    EXPECT_EQ(prepareDecoderStep(*projection, destination), destination);
    EXPECT_EQ(destination->value(639), 639);
  }
}

TEST(PrepareDecoderStepTest, RejectsMalformedProjections) {
  struct Case {
    std::vector<std::int64_t> shape;
    MLMultiArrayDataType type;
    std::string message;
  };
  const Case cases[] = {
      {{1, 640}, MLMultiArrayDataType::float32, "Invalid decoder projection rank: [1, 640]"},
      {{2, 640, 1}, MLMultiArrayDataType::float32, "Unsupported decoder batch dimension: 2"},
      {{1, 640, 1}, MLMultiArrayDataType::float16, "Unsupported decoder projection type: float16"},
      {{1, 320, 1},
       MLMultiArrayDataType::float32,
       "Decoder projection hidden size mismatch: [1, 320, 1]"},
      {{1, 640, 2},
       MLMultiArrayDataType::float32,
       "Decoder projection time axis must be 1: [1, 640, 2]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failureText([&] { prepareDecoderStep(*MLMultiArray::create(c.shape, c.type)); }),
              "ASR processing failed: " + c.message);
  }
  const auto projection = countingProjection({1, 640, 1}, MLMultiArrayDataType::float32);
  EXPECT_EQ(failureText([&] {
              prepareDecoderStep(*projection,
                                 MLMultiArray::create({1, 1, 640}, MLMultiArrayDataType::float32));
            }),
            "ASR processing failed: Prepared decoder step shape mismatch: 1x1x640");
}

TEST(DurationForBinTest, MapsBinsAndRejectsOthers) {
  const std::vector<int> bins{0, 1, 2, 3, 4};
  EXPECT_EQ(durationForBin(0, bins), 0);
  EXPECT_EQ(durationForBin(4, bins), 4);
  for (const int bin : {5, -1}) {
    EXPECT_EQ(failureText([&] { durationForBin(bin, bins); }),
              "ASR processing failed: Duration bin index out of range: " + std::to_string(bin));
  }
}

TEST(OptionalOutputTest, ReadsByElementTypeAndRefusesOthers) {
  const auto ids = MLMultiArray::create({1, 3}, MLMultiArrayDataType::int32);
  ids->setValue(2, 9);
  const auto halfLogits = MLMultiArray::create({3}, MLMultiArrayDataType::float16, 0.5);
  const auto floatIds = MLMultiArray::create({3}, MLMultiArrayDataType::float32);
  const MLDictionaryFeatureProvider provider(
      {{"ids", ids}, {"logits", halfLogits}, {"float_ids", floatIds}});

  std::vector<int> intValues{7};
  EXPECT_TRUE(readOptionalInt32Output(provider, "ids", intValues));
  EXPECT_EQ(intValues, (std::vector<int>{0, 0, 9}));
  EXPECT_FALSE(readOptionalInt32Output(provider, "missing", intValues));
  EXPECT_TRUE(intValues.empty());

  std::vector<float> floatValues;
  EXPECT_TRUE(readOptionalFloat32Output(provider, "logits", floatValues));
  EXPECT_EQ(floatValues, (std::vector<float>{0.5f, 0.5f, 0.5f}));

  // Padded layouts are read element by element, not as one contiguous run.
  const std::int64_t column[] = {3, 1};
  const auto padded = ANEMemoryUtils::createAlignedArray(column, MLMultiArrayDataType::int32, true);
  ASSERT_EQ(padded->strides()[0], 16);
  for (int i = 0; i < 3; ++i) padded->setValue(i, 4 + i);
  EXPECT_TRUE(
      readOptionalInt32Output(MLDictionaryFeatureProvider({{"ids", padded}}), "ids", intValues));
  EXPECT_EQ(intValues, (std::vector<int>{4, 5, 6}));

  EXPECT_EQ(failureText([&] { readOptionalInt32Output(provider, "float_ids", intValues); }),
            "ASR processing failed: Expected Int32 for float_ids, got 65568");
  EXPECT_EQ(failureText([&] { readOptionalFloat32Output(provider, "ids", floatValues); }),
            "ASR processing failed: Expected Float32 for ids, got 131104");
}

TEST(ReusableJointInputProviderTest, HandsOutWhatTheCallerLastWrote) {
  const auto encoderStep = MLMultiArray::create({1, 4, 1}, MLMultiArrayDataType::float32);
  const auto decoderStep = MLMultiArray::create({1, 640, 1}, MLMultiArrayDataType::float32);
  const ReusableJointInputProvider provider(encoderStep, decoderStep);
  EXPECT_EQ(provider.featureNames(), (std::set<std::string>{"encoder_step", "decoder_step"}));
  encoderStep->setValue(2, 7.5);
  const auto value = provider.featureValue("encoder_step");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->multiArrayValue(), encoderStep);
  EXPECT_EQ(value->multiArrayValue()->value(2), 7.5);
  EXPECT_EQ(provider.featureValue("decoder_step")->multiArrayValue(), decoderStep);
  EXPECT_FALSE(provider.featureValue("targets"));
}

// One joint step at frame 1 of a small encoder output.
struct JointHarness {
  explicit JointHarness(TdtScriptedModels::JointScript script, ScriptedJointLayout layout = {})
      : models(4, 2, std::move(script), layout),
        frames(testing::makeIndexedEncoderOutput(3, 4), 3, 4),
        arrays(JointStepArrays::make(models.joint(), 4, {})) {}

  JointDecision decide(bool wantsTopK) {
    JointDecision decision;
    readJointDecision(frames, 1, models.joint(), arrays, wantsTopK, decision);
    return decision;
  }

  TdtScriptedModels models;
  EncoderFrameView frames;
  JointStepArrays arrays;
};

ScriptedJointAnswer answer(std::optional<std::vector<int>> ids,
                           std::optional<std::vector<float>> logits) {
  return {7, 0.25f, 2, std::move(ids), std::move(logits)};
}

TEST(ReadJointDecisionTest, ReadsTheStepThroughTheBackings) {
  JointHarness harness([](int frame, int) { return ScriptedJointAnswer{frame + 6, 0.25f, 3}; });
  const JointDecision decision = harness.decide(false);
  EXPECT_EQ(decision.token, 7);
  EXPECT_EQ(decision.probability, 0.25f);
  EXPECT_EQ(decision.durationBin, 3);
  EXPECT_FALSE(decision.hasTopK);
  EXPECT_EQ(harness.arrays.tokenOutput->value(0), 7);
  EXPECT_EQ(harness.arrays.options.outputBackings.at("duration"), harness.arrays.durationOutput);
  EXPECT_EQ(harness.models.jointCalls().front().frame, 1);
}

TEST(ReadJointDecisionTest, ReadsOutputsByTheirDeclaredElementTypes) {
  ScriptedJointLayout layout;
  layout.tokenType = MLMultiArrayDataType::float32;
  layout.probabilityType = MLMultiArrayDataType::float16;
  layout.durationType = MLMultiArrayDataType::float16;
  JointHarness harness([](int, int) { return ScriptedJointAnswer{4097, 0.75f, 2}; }, layout);
  EXPECT_EQ(harness.arrays.probabilityOutput->dataType(), MLMultiArrayDataType::float16);
  const JointDecision decision = harness.decide(false);
  EXPECT_EQ(decision.token, 4097);
  EXPECT_EQ(decision.probability, 0.75f);
  EXPECT_EQ(decision.durationBin, 2);
}

TEST(ReadJointDecisionTest, TopKCandidates) {
  struct Case {
    const char* name;
    ScriptedJointAnswer answer;
    bool wantsTopK;
    std::string failure;
    bool hasTopK;
  };
  const Case cases[] = {
      {"neither present", answer(std::nullopt, std::nullopt), true, "", false},
      {"pair", answer(std::vector<int>{1, 2}, std::vector<float>{0.5f, 0.25f}), true, "", true},
      {"not wanted", answer(std::vector<int>{1, 2, 3, 4, 5}, std::nullopt), false, "", false},
      {"ids alone", answer(std::vector<int>{1}, std::nullopt), true,
       "Joint decision top-K outputs must be present as a pair (top_k_ids + top_k_logits)", false},
      {"logits alone", answer(std::nullopt, std::vector<float>{1}), true,
       "Joint decision top-K outputs must be present as a pair (top_k_ids + top_k_logits)", false},
      {"lengths differ", answer(std::vector<int>{1, 2, 3, 4, 5}, std::vector<float>(4, 0)), true,
       "Joint decision top-K length mismatch: 5 vs 4", false},
  };
  for (const Case& c : cases) {
    JointHarness harness([&](int, int) { return c.answer; });
    if (c.failure.empty()) {
      const JointDecision decision = harness.decide(c.wantsTopK);
      EXPECT_EQ(decision.hasTopK, c.hasTopK) << c.name;
      if (c.hasTopK) {
        EXPECT_EQ(decision.topKIds, *c.answer.topKIds);
        EXPECT_EQ(decision.topKLogits, *c.answer.topKLogits);
      }
    } else {
      EXPECT_EQ(failureText([&] { harness.decide(c.wantsTopK); }),
                "ASR processing failed: " + c.failure)
          << c.name;
    }
  }

  ScriptedJointLayout floatIds;
  floatIds.topKIdsType = MLMultiArrayDataType::float32;
  JointHarness harness([](int, int) { return answer(std::vector<int>{1}, std::vector<float>{0}); },
                       floatIds);
  EXPECT_EQ(failureText([&] { harness.decide(true); }),
            "ASR processing failed: Expected Int32 for top_k_ids, got 65568");
}

TEST(ReadJointDecisionTest, RejectsMoreThanOneTokenPerStep) {
  ScriptedJointLayout layout;
  layout.tokenShape = {1, 2};
  JointHarness harness([](int, int) { return ScriptedJointAnswer{}; }, layout);
  EXPECT_EQ(failureText([&] { harness.decide(false); }),
            "ASR processing failed: Joint decision returned unexpected tensor shapes");
}

TEST(ReadJointDecisionTest, RefusesTokenIdsNoIntegerHolds) {
  const platform::ml::testing::ScriptedModel scripted(
      "/scripted/tdt/nan-token/JointDecision.mlmodelc", {},
      [](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
        return platform::ml::testing::ScriptedOutputs{
            {"token_id", MLMultiArray::create({1, 1, 1}, MLMultiArrayDataType::float32, NAN)},
            {"token_prob", MLMultiArray::create({1, 1, 1}, MLMultiArrayDataType::float32)},
            {"duration", MLMultiArray::create({1, 1, 1}, MLMultiArrayDataType::float32, 1e12)}};
      });
  const auto joint = platform::ml::MLModel::load("/scripted/tdt/nan-token/JointDecision.mlmodelc");
  const EncoderFrameView frames(testing::makeIndexedEncoderOutput(2, 4), 2, 4);
  JointStepArrays arrays = JointStepArrays::make(*joint, 4, {});
  // The model declares nothing, so the token backing would be int32 and saturate the value;
  // without it the model's own float32 array comes back as it is.
  arrays.options.outputBackings.erase("token_id");
  JointDecision decision;
  EXPECT_EQ(failureText([&] { readJointDecision(frames, 0, *joint, arrays, false, decision); }),
            "ASR processing failed: Joint decision returned an invalid token_id");
}

TEST(ReadJointDecisionTest, NamesAMissingOutput) {
  using platform::ml::MLFeatureDescription;
  platform::ml::MLModelDescription description;
  const platform::ml::testing::ScriptedModel scripted(
      "/scripted/tdt/missing-prob/JointDecision.mlmodelc", description,
      [](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
        return platform::ml::testing::ScriptedOutputs{
            {"token_id", MLMultiArray::create({1, 1, 1}, MLMultiArrayDataType::int32)},
            {"duration", MLMultiArray::create({1, 1, 1}, MLMultiArrayDataType::int32)}};
      });
  const auto joint =
      platform::ml::MLModel::load("/scripted/tdt/missing-prob/JointDecision.mlmodelc");
  const EncoderFrameView frames(testing::makeIndexedEncoderOutput(2, 4), 2, 4);
  JointStepArrays arrays = JointStepArrays::make(*joint, 4, {});
  JointDecision decision;
  EXPECT_EQ(failureText([&] { readJointDecision(frames, 0, *joint, arrays, false, decision); }),
            "ASR processing failed: Joint decision output missing token_prob");
}

}  // namespace
}  // namespace corvane
