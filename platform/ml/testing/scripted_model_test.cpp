#include "platform/ml/testing/scripted_model.h"

#include <gtest/gtest.h>

#include "platform/log/capture_sink.h"
#include "platform/log/log_settings.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_model_error.h"
#include "platform/ml/testing/scripted_features.h"

namespace platform::ml::testing {
namespace {

// A joint step whose token is scripted: 7, then 8, ...
MLModelDescription jointDescription() {
  MLModelDescription description;
  description.inputDescriptions = {
      multiArrayFeature("encoder_step", {1, 4, 1}, MLMultiArrayDataType::float32)};
  description.outputDescriptions = {
      multiArrayFeature("token_id", {1, 1, 1}, MLMultiArrayDataType::int32)};
  return description;
}

TEST(ScriptedModelTest, LoadsThroughMLModelAndDrivesOutputsIntoBackings) {
  int next = 7;
  const ScriptedModel scripted(
      "/models/JointDecision.mlmodelc", jointDescription(),
      [&](const MLFeatureProvider& input, MLState*) {
        EXPECT_TRUE(input.featureValue("encoder_step").has_value());
        return ScriptedOutputs{
            {"token_id", MLMultiArray::create({1, 1, 1}, MLMultiArrayDataType::int32, next++)}};
      });
  MLModelConfiguration configuration;
  configuration.computeUnits = MLComputeUnits::cpuAndNeuralEngine;
  const log::LogSettings saved = log::logSettings();
  log::setLogSettings(log::LogSettings{log::Level::info, false, false});
  const log::ScopedCaptureSink capture;
  const auto joint = MLModel::load("/models/JointDecision.mlmodelc/", configuration);
  log::setLogSettings(saved);
  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records()[0].message,
            "Loaded model JointDecision.mlmodelc (compute units cpuAndNeuralEngine, running on "
            "the CPU)");
  EXPECT_EQ(joint->modelDescription().outputDescriptions[0].name, "token_id");

  const auto token = MLMultiArray::create({1, 1, 1}, MLMultiArrayDataType::int32);
  MLPredictionOptions options;
  options.outputBackings["token_id"] = token;
  const MLDictionaryFeatureProvider input(
      {{"encoder_step", MLMultiArray::create({1, 4, 1}, MLMultiArrayDataType::float32)}});
  const auto first = joint->prediction(input, options);
  EXPECT_EQ(first->featureValue("token_id")->multiArrayValue(), token);
  EXPECT_EQ(token->data<std::int32_t>()[0], 7);
  joint->prediction(input, options);
  EXPECT_EQ(token->data<std::int32_t>()[0], 8);

  EXPECT_EQ(scripted.predictionCount(), 2);
  ASSERT_EQ(scripted.loads().size(), 1u);
  EXPECT_EQ(scripted.loads()[0].computeUnits, MLComputeUnits::cpuAndNeuralEngine);

  try {
    joint->prediction(MLDictionaryFeatureProvider(MLDictionaryFeatureProvider::Dictionary{}));
    ADD_FAILURE() << "predicted without input";
  } catch (const MLModelError& error) {
    EXPECT_EQ(error.kind(), MLModelErrorKind::featureType);
  }
  EXPECT_EQ(scripted.predictionCount(), 2);
}

TEST(ScriptedModelTest, StatefulScriptsSeeTheirState) {
  MLModelDescription description = jointDescription();
  MLFeatureDescription state;
  state.name = "counter";
  state.type = MLFeatureType::state;
  state.stateConstraint = MLStateConstraint{{1}, MLMultiArrayDataType::float32};
  description.stateDescriptions = {state};
  const ScriptedModel scripted(
      "/models/Counter.mlmodelc", description, [](const MLFeatureProvider&, MLState* state) {
        const double count = state->withMultiArray("counter", [](MLMultiArray& c) {
          c.setValue(0, c.value(0) + 1);
          return c.value(0);
        });
        return ScriptedOutputs{
            {"token_id", MLMultiArray::create({1, 1, 1}, MLMultiArrayDataType::int32, count)}};
      });
  const auto counter = MLModel::load("/models/Counter.mlmodelc");
  const auto modelState = counter->makeState();
  const MLDictionaryFeatureProvider input(
      {{"encoder_step", MLMultiArray::create({1, 4, 1}, MLMultiArrayDataType::float32)}});
  counter->prediction(input, *modelState);
  const auto second = counter->prediction(input, *modelState);
  EXPECT_EQ(second->featureValue("token_id")->multiArrayValue()->value(0), 2.0);
  EXPECT_THROW(counter->prediction(input), MLModelError);
}

TEST(ScriptedModelTest, TheRealRuntimeComesBackWhenTheScriptGoes) {
  {
    const ScriptedModel scripted(
        "/models/Gone.mlmodelc", jointDescription(),
        [](const MLFeatureProvider&, MLState*) { return ScriptedOutputs{}; });
    EXPECT_NO_THROW(MLModel::load("/models/Gone.mlmodelc"));
  }
  EXPECT_THROW(MLModel::load("/models/Gone.mlmodelc"), MLModelError);
}

}  // namespace
}  // namespace platform::ml::testing
