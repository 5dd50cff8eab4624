#pragma once

#include <map>
#include <string>

namespace corvane {

// The pieces of a CTC model by token id; the blank is the id after the last entry.
using CtcVocabulary = std::map<int, std::string>;

// U+2581, which begins every piece that starts a word.
inline constexpr const char* wordBoundaryMarker = "\xE2\x96\x81";

}  // namespace corvane
