#pragma once

#include <fst/fstlib.h>

#include <optional>
#include <string>
#include <string_view>

namespace textnorm::testing {

// The output bytes of the lowest-weight path of `text` (one byte per label) through `grammar`,
// as OpenFst's own ComposeFst and ShortestPath find it; none when no path reads the text. The
// reference the engine is held to and measured against.
std::optional<std::string> referenceShortestPath(const ::fst::StdFst& grammar,
                                                 std::string_view text);

}  // namespace textnorm::testing
