#pragma once

#include <fst/vector-fst.h>

namespace textnorm {

// A compiled grammar: a transducer over the bytes of UTF-8 text in the tropical semiring, label 0
// being epsilon, its arcs sorted by input label within each state. Copies share the arcs.
using Grammar = ::fst::StdVectorFst;

// OpenFst ends the process on an error unless told otherwise; a damaged grammar or a failed
// operation must only ever give no result. Every entry into the library calls this first.
void ensureFstErrorsAreNotFatal();

}  // namespace textnorm
