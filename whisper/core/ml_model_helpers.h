#pragma once

#include <future>
#include <memory>

#include "platform/ml/ml_prediction_options.h"

namespace platform::ml {
class MLFeatureProvider;
class MLModel;
class MLState;
}  // namespace platform::ml

namespace ferrowind {

// The model's own asynchronous prediction: it runs on a thread of its own, the model, the input
// and the state stay alive until it is done, and its error is thrown, unchanged, by the future's
// get(). The second form runs a stateful model with `state`; predictions with one state take
// turns.
std::future<std::shared_ptr<platform::ml::MLFeatureProvider>> predictAsync(
    const platform::ml::MLModel& model,
    std::shared_ptr<const platform::ml::MLFeatureProvider> input,
    platform::ml::MLPredictionOptions options = {});
std::future<std::shared_ptr<platform::ml::MLFeatureProvider>> predictAsync(
    const platform::ml::MLModel& model,
    std::shared_ptr<const platform::ml::MLFeatureProvider> input,
    std::shared_ptr<platform::ml::MLState> state, platform::ml::MLPredictionOptions options = {});

}  // namespace ferrowind
