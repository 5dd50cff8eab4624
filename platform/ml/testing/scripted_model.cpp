#include "platform/ml/testing/scripted_model.h"

#include <mutex>

#include "platform/ml/element_copy.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model_error.h"
#include "platform/ml/model_engine.h"

namespace platform::ml::testing {

struct ScriptedModel::Shared {
  MLModelDescription description;
  ScriptedFunction function;
  std::atomic<int> predictions{0};
  mutable std::mutex mutex;
  std::vector<MLModelConfiguration> loads;
};

namespace {

class ScriptedEngine final : public ModelEngine {
 public:
  explicit ScriptedEngine(std::shared_ptr<ScriptedModel::Shared> shared)
      : shared_(std::move(shared)) {}

  const MLModelDescription& description() const override { return shared_->description; }

  std::shared_ptr<MLFeatureProvider> predict(const MLFeatureProvider& input,
                                             const MLPredictionOptions& options,
                                             MLState* state) override {
    const MLModelDescription& description = shared_->description;
    if (description.stateDescriptions.empty() != (state == nullptr)) {
      throw MLModelError(MLModelErrorKind::generic, state ? "The model has no state to predict with"
                                                          : "The stateful model needs an MLState");
    }
    for (const MLFeatureDescription& feature : description.inputDescriptions) {
      const auto value = input.featureValue(feature.name);
      if (!feature.isOptional && (!value || !value->multiArrayValue())) {
        throw MLModelError(MLModelErrorKind::featureType,
                           "Feature " + feature.name + " is required but not specified.");
      }
    }
    ++shared_->predictions;
    ScriptedOutputs outputs = shared_->function(input, state);
    MLDictionaryFeatureProvider::Dictionary values;
    for (auto& [name, array] : outputs) {
      const auto backing = options.outputBackings.find(name);
      if (backing != options.outputBackings.end() && backing->second && backing->second != array) {
        MLMultiArray& target = *backing->second;
        if (target.shape() != array->shape()) {
          throw MLModelError(MLModelErrorKind::featureType,
                             "Output backing for " + name + " does not have the output's shape");
        }
        copyElements(array->dataPointer(), elementKindOf(array->dataType()), array->strides(),
                     target.dataPointer(), elementKindOf(target.dataType()), target.strides(),
                     target.shape());
        array = backing->second;
      }
      values.emplace(name, MLFeatureValue(array));
    }
    return std::make_shared<MLDictionaryFeatureProvider>(std::move(values));
  }

 private:
  std::shared_ptr<ScriptedModel::Shared> shared_;
};

}  // namespace

ScriptedModel::ScriptedModel(std::filesystem::path url, MLModelDescription description,
                             ScriptedFunction function)
    : url_(std::move(url)), shared_(std::make_shared<Shared>()) {
  shared_->description = std::move(description);
  shared_->function = std::move(function);
  setModelEngineOverride(url_, [shared = shared_](const std::filesystem::path&,
                                                  const MLModelConfiguration& configuration) {
    {
      const std::lock_guard lock(shared->mutex);
      shared->loads.push_back(configuration);
    }
    return std::make_unique<ScriptedEngine>(shared);
  });
}

ScriptedModel::~ScriptedModel() { clearModelEngineOverride(url_); }

int ScriptedModel::predictionCount() const { return shared_->predictions.load(); }

std::vector<MLModelConfiguration> ScriptedModel::loads() const {
  const std::lock_guard lock(shared_->mutex);
  return shared_->loads;
}

}  // namespace platform::ml::testing
