#pragma once

#include <string_view>

namespace sayl {

// Whether a transcript is what recognizers make of silence rather than speech: no words at all
// (empty, punctuation only) or only humming ("hmm", "Mm-hmm"). Any number, a single letter or
// any letter other than m and h makes it real speech.
bool isSilenceHallucination(std::string_view text);

}  // namespace sayl
