#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "textnorm/src/fst/engine/grammar.h"

namespace textnorm {

// The paths of a grammar that read a text, as one transducer: its states are the pairs of a
// position in the text and a grammar state that lie on a path from the start to a final state,
// its arcs the grammar's arcs between them, reading the text's bytes (or nothing) and writing
// what the grammar writes.
struct TextComposition {
  ::fst::StdArc::StateId start = 0;
  // Where each state's arcs begin in `arcs`, and one past the last state's.
  std::vector<std::uint32_t> firstArc;
  std::vector<::fst::StdArc> arcs;
  std::vector<::fst::TropicalWeight> finals;

  ::fst::StdArc::StateId numStates() const {
    return static_cast<::fst::StdArc::StateId>(finals.size());
  }
};

// The composition of the text's acceptor (one arc per byte, a NUL byte reading as epsilon) with
// `grammar`, trimmed: state for state and arc for arc what OpenFst's lazy composition with sorted
// matchers and the sequence filter gives, expanded and connected, so that the same path wins
// wherever paths weigh the same. None when no path reads the text, or when the grammar carries an
// error.
//
// Built by walking the grammar along the text one position at a time rather than by OpenFst's
// composition: a classifier leaves hundreds of paths open at every byte of a text, nearly all of
// them soon dead, and OpenFst's state table, cache and copy of every state spend a few thousand
// instructions on each, scattered over memory; the walk keeps each position's pairs together in
// flat arrays.
std::optional<TextComposition> composeWithText(const Transducer& grammar, std::string_view text);

// The same transducer as OpenFst's, for its algorithms; and back.
::fst::StdVectorFst toVectorFst(const TextComposition& composition);
TextComposition fromVectorFst(const ::fst::StdVectorFst& transducer);

}  // namespace textnorm
