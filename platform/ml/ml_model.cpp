#include "platform/ml/ml_model.h"

#include <string>

#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"
#include "platform/ml/coreml/program_model_engine.h"
#include "platform/ml/coreml/program_package_compiler.h"
#include "platform/ml/ml_model_error.h"
#include "platform/ml/model_engine.h"
#include "platform/ml/onnx/onnx_environment.h"
#include "platform/ml/onnx/onnx_model_compiler.h"
#include "platform/ml/onnx/onnx_model_engine.h"

namespace platform::ml {
namespace {

const log::Logger& logger() {
  static const log::Logger instance(std::string(log::kAppSubsystem), "MLModel");
  return instance;
}

// "Name.mlmodelc" also when the path ends in a separator.
std::string modelName(const std::filesystem::path& url) {
  const std::filesystem::path normal = url.lexically_normal();
  return normal.has_filename() ? normal.filename().string()
                               : normal.parent_path().filename().string();
}

}  // namespace

MLModel::MLModel(std::unique_ptr<ModelEngine> engine, MLModelConfiguration configuration)
    : engine_(std::move(engine)), configuration_(std::move(configuration)) {}

MLModel::~MLModel() = default;

std::shared_ptr<MLModel> MLModel::load(const std::filesystem::path& url,
                                       const MLModelConfiguration& configuration) {
  std::unique_ptr<ModelEngine> engine;
  if (const ModelEngineFactory factory = modelEngineOverride(url)) {
    engine = factory(url, configuration);
  } else if (coreml::isCompiledProgramFolder(url)) {
    engine = coreml::loadProgramModelEngine(url, configuration);
  } else {
    engine = onnx::loadOnnxModelEngine(url, configuration);
  }
  // Compute units are kept for the callers' own bookkeeping; the CPU runs every model.
  logger().info("Loaded model %{public}s%{public}s (compute units %{public}s, running on the CPU)",
                modelName(url),
                configuration.functionName ? " function " + *configuration.functionName : "",
                computeUnitsDescription(configuration.computeUnits));
  return std::shared_ptr<MLModel>(new MLModel(std::move(engine), configuration));
}

std::future<std::shared_ptr<MLModel>> MLModel::loadAsync(std::filesystem::path url,
                                                         MLModelConfiguration configuration) {
  return std::async(std::launch::async,
                    [url = std::move(url), configuration = std::move(configuration)] {
                      return load(url, configuration);
                    });
}

std::filesystem::path MLModel::compileModel(const std::filesystem::path& packageUrl) {
  if (coreml::isProgramPackage(packageUrl)) return coreml::compileProgramPackage(packageUrl);
  return onnx::compileOnnxPackage(packageUrl);
}

std::string MLModel::runtimeVersion() { return onnx::runtimeVersion(); }

const MLModelDescription& MLModel::modelDescription() const { return engine_->description(); }

std::shared_ptr<MLFeatureProvider> MLModel::prediction(const MLFeatureProvider& input,
                                                       const MLPredictionOptions& options) const {
  return engine_->predict(input, options, nullptr);
}

std::shared_ptr<MLFeatureProvider> MLModel::prediction(const MLFeatureProvider& input,
                                                       MLState& state,
                                                       const MLPredictionOptions& options) const {
  const std::lock_guard lock(state.mutex());
  return engine_->predict(input, options, &state);
}

std::shared_ptr<MLArrayBatchProvider> MLModel::predictions(const MLBatchProvider& inputs) const {
  const MLPredictionOptions withoutBackings;
  std::vector<std::shared_ptr<MLFeatureProvider>> outputs;
  outputs.reserve(inputs.count());
  for (std::size_t i = 0; i < inputs.count(); ++i) {
    outputs.push_back(engine_->predict(inputs.features(i), withoutBackings, nullptr));
  }
  return std::make_shared<MLArrayBatchProvider>(std::move(outputs));
}

std::future<std::shared_ptr<MLFeatureProvider>> MLModel::predictionAsync(
    std::shared_ptr<const MLFeatureProvider> input, MLPredictionOptions options) const {
  return std::async(std::launch::async,
                    [self = shared_from_this(), input = std::move(input),
                     options = std::move(options)] { return self->prediction(*input, options); });
}

std::future<std::shared_ptr<MLFeatureProvider>> MLModel::predictionAsync(
    std::shared_ptr<const MLFeatureProvider> input, std::shared_ptr<MLState> state,
    MLPredictionOptions options) const {
  return std::async(std::launch::async, [self = shared_from_this(), input = std::move(input),
                                         state = std::move(state), options = std::move(options)] {
    return self->prediction(*input, *state, options);
  });
}

std::shared_ptr<MLState> MLModel::makeState() const {
  const auto& states = engine_->description().stateDescriptions;
  if (states.empty()) {
    throw MLModelError(MLModelErrorKind::generic, "The model has no state");
  }
  return MLState::create(states);
}

}  // namespace platform::ml
