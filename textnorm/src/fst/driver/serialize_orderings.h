#pragma once

#include <string>
#include <vector>

#include "textnorm/src/fst/driver/tagged_entry.h"

namespace textnorm {

// At most this many serializations are made of one token: every ordering of six fields. A
// larger token's later orderings are never tried, so no token costs more than this many
// verbalizer runs.
constexpr std::size_t kMaxSerializations = 720;

// The texts of `entries` to offer a verbalizer, in the order to try them: every ordering of
// the entries (only their own order when one is the fixed-order marker), nested groups in
// every ordering of theirs, spaced as the verbalizer grammars read them.
std::vector<std::string> serialize_orderings(const std::vector<TaggedEntry>& entries);

}  // namespace textnorm
