#include "textnorm/src/fst/testing/reference_shortest_path.h"

namespace textnorm::testing {

std::optional<std::string> referenceShortestPath(const ::fst::StdFst& grammar,
                                                 std::string_view text) {
  ::fst::StdVectorFst input;
  input.AddState();
  input.SetStart(0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    input.AddState();
    const int byte = static_cast<unsigned char>(text[i]);
    input.AddArc(static_cast<int>(i), ::fst::StdArc(byte, byte, 0.0f, static_cast<int>(i + 1)));
  }
  input.SetFinal(static_cast<int>(text.size()), 0.0f);
  ::fst::StdVectorFst best;
  ::fst::ShortestPath(::fst::ComposeFst<::fst::StdArc>(input, grammar), &best);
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
