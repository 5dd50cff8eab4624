#include "textnorm/src/fst/testing/reference_composition.h"

namespace textnorm::testing {

::fst::StdVectorFst textAcceptor(std::string_view text) {
  ::fst::StdVectorFst acceptor;
  acceptor.AddState();
  acceptor.SetStart(0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    acceptor.AddState();
    const int byte = static_cast<unsigned char>(text[i]);
    acceptor.AddArc(static_cast<int>(i), ::fst::StdArc(byte, byte, 0.0f, static_cast<int>(i + 1)));
  }
  acceptor.SetFinal(static_cast<int>(text.size()), 0.0f);
  return acceptor;
}

::fst::StdVectorFst referenceTextComposition(const ::fst::StdFst& grammar, std::string_view text) {
  using SortedMatcher = ::fst::SortedMatcher<::fst::StdFst>;
  using SequenceFilter = ::fst::SequenceComposeFilter<SortedMatcher>;
  const auto acceptor = textAcceptor(text);
  const ::fst::ComposeFstOptions<::fst::StdArc, SortedMatcher, SequenceFilter> options(
      ::fst::CacheOptions(false, 0));
  ::fst::StdVectorFst composed(::fst::ComposeFst<::fst::StdArc>(acceptor, grammar, options));
  ::fst::Connect(&composed);
  return composed;
}

}  // namespace textnorm::testing
