#pragma once

#include <string>
#include <string_view>

namespace corvane::TtsCanonicalText {

// The text in canonical composition (NFC): the form every string-keyed table of the synthesis
// front ends stores and is queried with, so canonically equivalent spellings find one entry.
// Text that is already composed (nearly all of it) is copied without running the normalizer.
std::string composed(std::string_view text);

}  // namespace corvane::TtsCanonicalText
