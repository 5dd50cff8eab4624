#pragma once

#include <string>
#include <string_view>

namespace larkspur {

// A text reduced to what two transcripts are compared on: lower case, hyphens as spaces, no
// punctuation, single spaces, no white space at either end (and composed characters, so that
// two encodings of one letter compare equal).
std::string normalizedForComparison(std::string_view text);

}  // namespace larkspur
