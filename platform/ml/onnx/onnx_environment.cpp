#include "platform/ml/onnx/onnx_environment.h"

#include <onnxruntime_cxx_api.h>

#include "platform/ml/ml_model_error.h"

namespace platform::ml::onnx {

Ort::Env& onnxEnvironment() {
  static Ort::Env environment = [] {
    Ort::ThreadingOptions threading;
    threading.SetGlobalSpinControl(0);
    threading.SetGlobalInterOpNumThreads(1);
    return Ort::Env(threading, ORT_LOGGING_LEVEL_WARNING, "sayl");
  }();
  return environment;
}

Ort::SessionOptions baseSessionOptions() {
  Ort::SessionOptions options;
  options.DisablePerSessionThreads();
  options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
  return options;
}

void throwLoadError(std::string_view runtimeMessage, const std::string& origin) {
  const std::string message(runtimeMessage);
  if (message.find("is not a registered function/op") != std::string::npos ||
      message.find("No opset import for domain") != std::string::npos) {
    throw MLModelError(
        MLModelErrorKind::customLayer,
        "The model " + origin + " uses operators this runtime does not provide: " + message);
  }
  throw MLModelError(MLModelErrorKind::generic,
                     "Could not load the model " + origin + ": " + message);
}

}  // namespace platform::ml::onnx
