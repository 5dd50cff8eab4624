#include "whisper/core/ml_model_helpers.h"

#include "platform/ml/ml_model.h"

namespace ferrowind {

std::future<std::shared_ptr<platform::ml::MLFeatureProvider>> predictAsync(
    const platform::ml::MLModel& model,
    std::shared_ptr<const platform::ml::MLFeatureProvider> input,
    platform::ml::MLPredictionOptions options) {
  return model.predictionAsync(std::move(input), std::move(options));
}

std::future<std::shared_ptr<platform::ml::MLFeatureProvider>> predictAsync(
    const platform::ml::MLModel& model,
    std::shared_ptr<const platform::ml::MLFeatureProvider> input,
    std::shared_ptr<platform::ml::MLState> state, platform::ml::MLPredictionOptions options) {
  return model.predictionAsync(std::move(input), std::move(state), std::move(options));
}

}  // namespace ferrowind
