#include "whisper/core/ml_model_helpers.h"

#include <gtest/gtest.h>

#include <future>

#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_model_error.h"
#include "platform/ml/ml_state.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"

namespace ml_model_helpers_test {
namespace {

using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureType;
using platform::ml::MLFeatureValue;
using platform::ml::MLModel;
using platform::ml::MLModelDescription;
using platform::ml::MLModelError;
using platform::ml::MLModelErrorKind;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLState;
using platform::ml::MLStateConstraint;
using platform::ml::testing::inputArray;
using platform::ml::testing::multiArrayFeature;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;

// "y" = 2 × "x"; with a state, "y" = "x" + the running total kept in the state "total".
MLModelDescription description(bool stateful) {
  MLModelDescription described;
  described.inputDescriptions = {multiArrayFeature("x", {1}, MLMultiArrayDataType::float32)};
  described.outputDescriptions = {multiArrayFeature("y", {1}, MLMultiArrayDataType::float32)};
  if (stateful) {
    MLFeatureDescription total;
    total.name = "total";
    total.type = MLFeatureType::state;
    total.stateConstraint = MLStateConstraint{{1}, MLMultiArrayDataType::float32};
    described.stateDescriptions = {total};
  }
  return described;
}

std::shared_ptr<const MLDictionaryFeatureProvider> input(double x) {
  return std::make_shared<MLDictionaryFeatureProvider>(MLDictionaryFeatureProvider::Dictionary{
      {"x", MLFeatureValue(MLMultiArray::create({1}, MLMultiArrayDataType::float32, x))}});
}

double outputOf(const platform::ml::MLFeatureProvider& output) {
  return output.featureValue("y")->multiArrayValue()->value(0);
}

TEST(PredictAsync, GivesThePredictionAndKeepsTheModelUntilItIsDone) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  const ScriptedModel scripted(
      "/scripted/Double.mlmodelc", description(false),
      [released](const platform::ml::MLFeatureProvider& in, MLState*) {
        released.wait();
        return ScriptedOutputs{{"y", MLMultiArray::create({1}, MLMultiArrayDataType::float32,
                                                          2 * inputArray(in, "x").value(0))}};
      });
  auto model = MLModel::load("/scripted/Double.mlmodelc");
  auto prediction = ferrowind::predictAsync(*model, input(3));
  model.reset();  // the prediction is still waiting
  release.set_value();
  EXPECT_EQ(outputOf(*prediction.get()), 6.0);
}

TEST(PredictAsync, APredictionErrorReachesTheCallerUnchanged) {
  const ScriptedModel scripted(
      "/scripted/Double.mlmodelc", description(false),
      [](const platform::ml::MLFeatureProvider&, MLState*) { return ScriptedOutputs{}; });
  const auto model = MLModel::load("/scripted/Double.mlmodelc");
  auto missing = ferrowind::predictAsync(*model, std::make_shared<MLDictionaryFeatureProvider>(
                                                     MLDictionaryFeatureProvider::Dictionary{}));
  try {
    missing.get();
    ADD_FAILURE() << "a prediction without its input succeeded";
  } catch (const MLModelError& error) {
    EXPECT_EQ(error.kind(), MLModelErrorKind::featureType);
  }
}

TEST(PredictAsync, AStatefulPredictionLeavesItsTensorsInTheState) {
  const ScriptedModel scripted(
      "/scripted/Running.mlmodelc", description(true),
      [](const platform::ml::MLFeatureProvider& in, MLState* state) {
        const double x = inputArray(in, "x").value(0);
        const double total = state->withMultiArray("total", [&](MLMultiArray& kept) {
          kept.setValue(0, kept.value(0) + x);
          return kept.value(0);
        });
        return ScriptedOutputs{
            {"y", MLMultiArray::create({1}, MLMultiArrayDataType::float32, total)}};
      });
  const auto model = MLModel::load("/scripted/Running.mlmodelc");
  const auto state = model->makeState();
  EXPECT_EQ(outputOf(*ferrowind::predictAsync(*model, input(2), state).get()), 2.0);
  EXPECT_EQ(outputOf(*ferrowind::predictAsync(*model, input(5), state).get()), 7.0);
  EXPECT_EQ(outputOf(*ferrowind::predictAsync(*model, input(1), model->makeState()).get()), 1.0);
  EXPECT_THROW(ferrowind::predictAsync(*model, input(1)).get(), MLModelError);
}

}  // namespace
}  // namespace ml_model_helpers_test
