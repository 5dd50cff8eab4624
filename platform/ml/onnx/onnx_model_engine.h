#pragma once

#include <filesystem>
#include <memory>

#include "platform/ml/model_engine.h"

namespace platform::ml::onnx {

// Loads one function of a compiled model folder ("coremldata.bin" and its ONNX files) into an
// ONNX Runtime session on the CPU. Throws MLModelError: `io` for a folder that is not a compiled
// model or a file that is not ONNX, `customLayer` for operators the runtime does not know,
// `generic` for anything else the runtime refuses.
std::unique_ptr<ModelEngine> loadOnnxModelEngine(const std::filesystem::path& folder,
                                                 const MLModelConfiguration& configuration);

}  // namespace platform::ml::onnx
