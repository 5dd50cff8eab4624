#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/ml/ml_feature_provider.h"
#include "platform/ml/ml_model_configuration.h"
#include "platform/ml/ml_model_description.h"
#include "platform/ml/ml_prediction_options.h"
#include "platform/ml/ml_state.h"

namespace platform::ml {

// What runs a loaded model behind MLModel: ONNX Runtime for real model folders, or a test's
// scripted function. An engine may serve predictions from several threads at once.
class ModelEngine {
 public:
  virtual ~ModelEngine() = default;

  virtual const MLModelDescription& description() const = 0;
  // One prediction. `state` is present for a stateful call; the caller holds its lock.
  virtual std::shared_ptr<MLFeatureProvider> predict(const MLFeatureProvider& input,
                                                     const MLPredictionOptions& options,
                                                     MLState* state) = 0;
};

using ModelEngineFactory = std::function<std::unique_ptr<ModelEngine>(
    const std::filesystem::path& url, const MLModelConfiguration& configuration)>;

// The one place that picks an engine: a factory registered for a model path (by a test) wins
// over ONNX Runtime. Paths are compared in absolute, normal form.
void setModelEngineOverride(const std::filesystem::path& url, ModelEngineFactory factory);
void clearModelEngineOverride(const std::filesystem::path& url);
ModelEngineFactory modelEngineOverride(const std::filesystem::path& url);

}  // namespace platform::ml
