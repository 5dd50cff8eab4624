#pragma once

#include <string>
#include <string_view>

namespace Ort {
struct Env;
struct SessionOptions;
}  // namespace Ort

namespace platform::ml::onnx {

// The process's one ONNX Runtime environment. Its thread pool is shared by every loaded model,
// so many small models do not each start threads of their own; it holds half the process's CPUs
// (at most four, the caller's thread included), unpinned, and its threads sleep rather than spin
// between runs.
Ort::Env& onnxEnvironment();

// "onnxruntime " and the loaded runtime's version.
std::string runtimeVersion();

// Session options every model starts from: the shared pool, all graph optimisations, and no
// custom-operator libraries (none is ever registered).
Ort::SessionOptions baseSessionOptions();

// A runtime message as a user may read it: the places in the runtime's own sources it names
// ("/onnxruntime_src/...cc:39 onnxruntime::Helper::Helper(...) ") are left out, the model's own
// complaint stays.
std::string runtimeErrorText(std::string_view runtimeMessage);

// The runtime refused a model: MLModelError(customLayer) when it names operators the runtime
// does not have, MLModelError(generic) otherwise.
[[noreturn]] void throwLoadError(std::string_view runtimeMessage, const std::string& origin);

}  // namespace platform::ml::onnx
