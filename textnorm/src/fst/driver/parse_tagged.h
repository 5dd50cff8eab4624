#pragma once

#include <string_view>
#include <vector>

#include "textnorm/src/fst/driver/tagged_entry.h"

namespace textnorm {

// Groups nest at most this deep; a deeper group is left out with the rest of the text, so a
// damaged text cannot exhaust the stack.
constexpr int kMaxTaggedNesting = 32;

// The entries of a tagged-token text, read as far as the text can be followed.
std::vector<TaggedEntry> parse_tagged(std::string_view tagged);

}  // namespace textnorm
