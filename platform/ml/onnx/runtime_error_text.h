#pragma once

#include <string>
#include <string_view>

namespace platform::ml::onnx {

// The runtime's message about a model without the runtime's own insides: a failed internal check
// names the runtime's source file, line and function ("/onnxruntime_src/.../x.cc:42 void f(int)
// i == 1 was false. <what is wrong>"), which mean nothing to a user; what is left says what is
// wrong with the model.
std::string runtimeErrorText(std::string_view message);

}  // namespace platform::ml::onnx
