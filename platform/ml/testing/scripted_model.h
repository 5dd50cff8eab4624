#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ml/ml_feature_provider.h"
#include "platform/ml/ml_model_configuration.h"
#include "platform/ml/ml_model_description.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/ml_state.h"

namespace platform::ml::testing {

// What a scripted model computes for one prediction: its outputs by name.
using ScriptedOutputs = std::map<std::string, std::shared_ptr<MLMultiArray>>;
// Computes one prediction. `state` is present for a prediction with an MLState (use its
// withMultiArray to read and write the tensors).
using ScriptedFunction =
    std::function<ScriptedOutputs(const MLFeatureProvider& input, MLState* state)>;

// For tests: while alive, MLModel::load of `url` gives a model with `description` whose
// predictions call `function` instead of a runtime. Inputs are checked against the description
// (a missing input is MLModelError(featureType)); outputs go into the output backings the call
// names, as with a real model. The folder need not exist.
class ScriptedModel {
 public:
  ScriptedModel(std::filesystem::path url, MLModelDescription description,
                ScriptedFunction function);
  ~ScriptedModel();
  ScriptedModel(const ScriptedModel&) = delete;
  ScriptedModel& operator=(const ScriptedModel&) = delete;

  // Predictions run so far, over every model loaded from the url.
  int predictionCount() const;
  // The configurations the model was loaded with, in order.
  std::vector<MLModelConfiguration> loads() const;

  struct Shared;

 private:
  std::filesystem::path url_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace platform::ml::testing
