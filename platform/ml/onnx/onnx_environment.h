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

// The runtime refused a model: MLModelError(customLayer) when it names operators the runtime
// does not have, MLModelError(generic) otherwise.
[[noreturn]] void throwLoadError(std::string_view runtimeMessage, const std::string& origin);

}  // namespace platform::ml::onnx
