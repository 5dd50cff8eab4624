#pragma once

#include <string>
#include <vector>

#include "platform/ml/compiled_model_manifest.h"
#include "platform/ml/ml_model_description.h"
#include "platform/ml/onnx/onnx_port.h"

namespace platform::ml::onnx {

// The description of one function: its graph's inputs and outputs with what the compiled
// model's description adds (default shapes, allowed shapes, optional flags), and its state
// pairs as state descriptions. Marks the ports that form states and records each input's shape
// constraint on its port. Throws MLModelError(io) where the description does not fit the graph.
MLModelDescription describeOnnxModel(std::vector<OnnxPort>& inputs, std::vector<OnnxPort>& outputs,
                                     const CompiledModelManifest::Function& function,
                                     MLModelMetadata metadata, const std::string& origin);

}  // namespace platform::ml::onnx
