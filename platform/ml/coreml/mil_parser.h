#pragma once

#include <string>
#include <string_view>

#include "platform/ml/coreml/mil_program.h"

namespace platform::ml::coreml {

// Reads the text form of an ML Program ("model.mil" of a compiled model folder): the program
// header, its attributes, and each function with its inputs, operations and outputs. Nesting
// is bounded; nothing from the text is trusted to fit before it is checked. Throws
// MLModelError(io) naming `origin`, the line and what was expected; a control-flow block, which
// reads but cannot run here, is refused as MLModelError(customLayer), like an unsupported
// operation.
MilProgram parseMilProgram(std::string_view text, const std::string& origin);

}  // namespace platform::ml::coreml
