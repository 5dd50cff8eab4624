#include "platform/ml/onnx/onnx_environment.h"

#include <onnxruntime_cxx_api.h>

#include "platform/ml/ml_model_error.h"
#include "platform/ml/onnx/runtime_error_text.h"

namespace platform::ml::onnx {
namespace {

// Every operator runs on the calling thread. The user's machine is busy with other work, and an
// operator split over a pool finishes only when its slowest share got a turn: beside a loaded
// machine the small models of dictation ran slower with two to four threads than with one.
// Parallel work (the chunk pool of long recordings) is split above the runtime instead.
constexpr int intraOpThreads = 1;

}  // namespace

std::string runtimeVersion() { return "onnxruntime " + Ort::GetVersionString(); }

Ort::Env& onnxEnvironment() {
  static Ort::Env environment = [] {
    Ort::ThreadingOptions threading;
    threading.SetGlobalSpinControl(0);
    threading.SetGlobalIntraOpNumThreads(intraOpThreads);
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
  const std::string message = runtimeErrorText(runtimeMessage);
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
