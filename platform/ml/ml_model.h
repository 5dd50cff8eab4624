#pragma once

#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "platform/ml/ml_batch_provider.h"
#include "platform/ml/ml_feature_provider.h"
#include "platform/ml/ml_model_configuration.h"
#include "platform/ml/ml_model_description.h"
#include "platform/ml/ml_prediction_options.h"
#include "platform/ml/ml_state.h"

namespace platform::ml {

class ModelEngine;

// A loaded model. A compiled model is a folder "Name.mlmodelc" holding "coremldata.bin" (our
// description of the model, JSON) and "model.onnx" (one ONNX file per function for a
// multifunction model); it runs on ONNX Runtime on the CPU, whatever compute units the
// configuration asks for. One loaded model serves predictions from several threads at once.
//
// Errors are MLModelError. A prediction's output provider holds the output backings it was
// given or new arrays; either may be passed straight to another model as its input.
class MLModel : public std::enable_shared_from_this<MLModel> {
 public:
  // Loads a compiled model folder (or the function `configuration.functionName` of it).
  static std::shared_ptr<MLModel> load(const std::filesystem::path& url,
                                       const MLModelConfiguration& configuration = {});
  // The same on another thread.
  static std::future<std::shared_ptr<MLModel>> loadAsync(std::filesystem::path url,
                                                         MLModelConfiguration configuration = {});
  // Compiles a package folder "Name.mlpackage" (an ML Program package, or our own
  // "Manifest.json" with its ONNX files) into "Name.mlmodelc" inside a new private temporary
  // folder and returns that path; the caller moves it where it belongs.
  static std::filesystem::path compileModel(const std::filesystem::path& packageUrl);
  // The runtime that compiles and runs models, with its version: a compiled folder that another
  // runtime made may not load, or load a stale graph.
  static std::string runtimeVersion();

  ~MLModel();
  MLModel(const MLModel&) = delete;
  MLModel& operator=(const MLModel&) = delete;

  const MLModelDescription& modelDescription() const;
  const MLModelConfiguration& configuration() const { return configuration_; }

  std::shared_ptr<MLFeatureProvider> prediction(const MLFeatureProvider& input,
                                                const MLPredictionOptions& options = {}) const;
  // A prediction of a stateful model: reads the state's tensors and leaves the new ones in it.
  std::shared_ptr<MLFeatureProvider> prediction(const MLFeatureProvider& input, MLState& state,
                                                const MLPredictionOptions& options = {}) const;
  // One prediction per input, in order; every output is a new array.
  std::shared_ptr<MLArrayBatchProvider> predictions(const MLBatchProvider& inputs) const;
  // The prediction on another thread; the model and the input stay alive until it is done.
  std::future<std::shared_ptr<MLFeatureProvider>> predictionAsync(
      std::shared_ptr<const MLFeatureProvider> input, MLPredictionOptions options = {}) const;
  std::future<std::shared_ptr<MLFeatureProvider>> predictionAsync(
      std::shared_ptr<const MLFeatureProvider> input, std::shared_ptr<MLState> state,
      MLPredictionOptions options = {}) const;

  // A new state of zeros for this model (and every function of its folder). Throws
  // MLModelError(generic) when the model has no state.
  std::shared_ptr<MLState> makeState() const;

 private:
  MLModel(std::unique_ptr<ModelEngine> engine, MLModelConfiguration configuration);

  std::unique_ptr<ModelEngine> engine_;
  MLModelConfiguration configuration_;
};

}  // namespace platform::ml
