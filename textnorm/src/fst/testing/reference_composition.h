#pragma once

#include <fst/fstlib.h>

#include <string_view>

namespace textnorm::testing {

// The acceptor of a text: one arc a byte, its label the byte's value.
::fst::StdVectorFst textAcceptor(std::string_view text);

// The text's acceptor composed with `grammar` by OpenFst's lazy composition with sorted matchers
// and the sequence filter, expanded into a vector transducer and connected: what the engine's
// own composition is held to, state for state and arc for arc.
::fst::StdVectorFst referenceTextComposition(const ::fst::StdFst& grammar, std::string_view text);

}  // namespace textnorm::testing
