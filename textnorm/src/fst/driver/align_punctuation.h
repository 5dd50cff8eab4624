#pragma once

#include <string>
#include <string_view>

namespace textnorm {

// `output` with the spaces around its ASCII punctuation made as they are around the same marks
// in `input`, runs of spaces then collapsed to one.
std::string align_punctuation(std::string_view input, std::string_view output);

}  // namespace textnorm
