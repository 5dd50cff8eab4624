#pragma once

#include <string_view>
#include <vector>

#include "platform/ml/coreml/mil_graph_builder.h"

namespace platform::ml::coreml {

// Adds the ONNX nodes of one operation to the graph. False when this runtime has no lowering
// for the operation's type (const and the state operations are the translator's own).
bool lowerMilOperation(MilGraphBuilder& builder, const MilOperation& operation);

// Whether the operation runs nested blocks (a conditional or a loop), which this runtime refuses.
bool isMilControlFlowOperation(std::string_view type);

// Whether a program may use an operation of this type here.
bool isSupportedMilOperation(std::string_view type);

// Every operation of the ML Program opsets this runtime knows by name: those it runs, control
// flow, and those it refuses.
const std::vector<std::string_view>& knownMilOperations();

}  // namespace platform::ml::coreml
