#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ml/coreml/mil_graph_builder.h"

namespace platform::ml::coreml {

// One program function as a serialised ONNX model (opset 17). Its inputs and outputs keep the
// function's names and types; each state input gets a partner output named
// stateOutputName(state) that carries the value the function last wrote to it. Weights stay
// where `weights` finds them; weights widened or decoded at load are in `expandedWeights`,
// which must outlive any session made from the model.
struct TranslatedFunction {
  std::string onnxModel;
  std::vector<std::shared_ptr<const FloatWeights>> expandedWeights;
};

// Throws MLModelError(customLayer) naming an operation of this type unless this runtime runs
// it (control flow said as such).
void refuseUnsupportedMilOperation(std::string_view type, const std::string& origin);

// Throws MLModelError: `customLayer` naming an operation this runtime does not support, `io`
// for a program that does not hold together.
TranslatedFunction translateMilFunction(const MilFunction& function, const WeightResolver& weights,
                                        const std::string& origin);

}  // namespace platform::ml::coreml
