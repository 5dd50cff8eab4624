#pragma once

#include <string>

#include "platform/ml/coreml/mil_program.h"

namespace platform::ml::coreml {

// The text form ("model.mil") of a program, as parseMilProgram reads it back: floats in C99
// hexadecimal so every value survives exactly. Throws MLModelError(io) for a string the text
// cannot hold (a control character).
std::string milProgramText(const MilProgram& program);

}  // namespace platform::ml::coreml
