#include "textnorm/src/fst/testing/reference_shortest_path.h"

#include "textnorm/src/fst/testing/reference_composition.h"

namespace textnorm::testing {

std::optional<std::string> referenceShortestPath(const ::fst::StdFst& grammar,
                                                 std::string_view text) {
  ::fst::StdVectorFst best;
  ::fst::ShortestPath(::fst::ComposeFst<::fst::StdArc>(textAcceptor(text), grammar), &best);
  if (best.Start() == ::fst::kNoStateId) return std::nullopt;
  std::string output;
  for (int state = best.Start(); best.NumArcs(state) > 0;) {
    const auto& arc = ::fst::ArcIterator<::fst::StdVectorFst>(best, state).Value();
    if (arc.olabel != 0) output.push_back(static_cast<char>(arc.olabel));
    state = arc.nextstate;
  }
  return output;
}

}  // namespace textnorm::testing
