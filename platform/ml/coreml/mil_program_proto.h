#pragma once

#include <string>
#include <string_view>

#include "platform/ml/coreml/mil_program.h"

namespace platform::ml::coreml {

// Decodes an ML Program message (the program inside a package's model file) into the
// structure the text parser builds: each function's inputs, the operations of the block its
// opset names, and its outputs. Names must be program identifiers; nested types are bounded.
// Throws MLModelError(io) for bytes that are not such a program, and MLModelError(customLayer)
// for an operation that holds control-flow blocks.
MilProgram decodeMilProgram(std::string_view bytes, const std::string& origin);

}  // namespace platform::ml::coreml
