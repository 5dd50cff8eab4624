#include "platform/ml/onnx/onnx_environment.h"

#include <onnxruntime_cxx_api.h>
#include <sched.h>

#include <algorithm>
#include <thread>

#include "platform/ml/ml_model_error.h"

namespace platform::ml::onnx {
namespace {

// Threads for the work inside one operator, the caller's included: half the CPUs this process may
// run on, at most four. Left alone, the runtime takes every physical core and pins one thread to
// each, and a pinned thread whose core is busy with the user's other work holds up every operator
// it has a share of. Half leaves room for that other work, and four bounds what a busy machine
// costs: every thread of the pool is one more that must get a turn before an operator completes.
int intraOpThreads() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int cpus = ::sched_getaffinity(0, sizeof set, &set) == 0
                       ? CPU_COUNT(&set)
                       : static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cpus / 2, 1, 4);
}

}  // namespace

Ort::Env& onnxEnvironment() {
  static Ort::Env environment = [] {
    Ort::ThreadingOptions threading;
    threading.SetGlobalSpinControl(0);
    threading.SetGlobalIntraOpNumThreads(intraOpThreads());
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
