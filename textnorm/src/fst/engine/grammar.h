#pragma once

#include <fst/const-fst.h>
#include <fst/vector-fst.h>

namespace textnorm {

// A loaded grammar: a transducer over the bytes of UTF-8 text in the tropical semiring, label 0
// being epsilon, its arcs sorted by input label within each state. Immutable, kept in two flat
// arrays (states and arcs) rather than one allocation per state, so that it takes little more
// memory than its file; copies share both.
using Grammar = ::fst::StdConstFst;

// Any transducer the engine may apply: a loaded grammar, or one a test or the generator built.
using Transducer = ::fst::StdFst;

// OpenFst ends the process on an error unless told otherwise; a damaged grammar or a failed
// operation must only ever give no result. Every entry into the library calls this first.
void ensureFstErrorsAreNotFatal();

}  // namespace textnorm
