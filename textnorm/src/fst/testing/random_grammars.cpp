#include "textnorm/src/fst/testing/random_grammars.h"

#include <fst/arcsort.h>

#include <iterator>

namespace textnorm::testing {
namespace {

// A path through a grammar with cycles is cut after this many arcs.
constexpr int kLongestPath = 16;

}  // namespace

RandomGrammars::RandomGrammars(unsigned seed, Shape shape) : shape_(shape), random_(seed) {}

::fst::StdVectorFst RandomGrammars::next() {
  ::fst::StdVectorFst grammar;
  const int states = std::uniform_int_distribution<int>(2, 12)(random_);
  for (int s = 0; s < states; ++s) grammar.AddState();
  grammar.SetStart(0);
  for (int s = 0; s + (shape_.cycles ? 0 : 1) < states; ++s) {
    const int arcs = std::uniform_int_distribution<int>(1, 4)(random_);
    for (int a = 0; a < arcs; ++a) {
      const int to =
          std::uniform_int_distribution<int>(shape_.cycles ? 0 : s + 1, states - 1)(random_);
      grammar.AddArc(s, ::fst::StdArc(label(), label(), weight(), to));
    }
  }
  for (int s = 0; s < states; ++s) {
    if (s == states - 1 || coin(0.3)) grammar.SetFinal(s, weight());
  }
  if (shape_.sorted) ::fst::ArcSort(&grammar, ::fst::ILabelCompare<::fst::StdArc>());
  return grammar;
}

std::string RandomGrammars::text(const ::fst::StdVectorFst& grammar) {
  std::string text;
  if (coin(0.2)) {
    const int length = std::uniform_int_distribution<int>(0, 4)(random_);
    for (int i = 0; i < length; ++i) {
      // Epsilon is no byte of a text: it becomes an 'a'.
      const int drawn = label();
      text.push_back(static_cast<char>(drawn != 0 ? drawn : 'a'));
    }
    return text;
  }
  int steps = 0;
  for (int state = grammar.Start(); grammar.NumArcs(state) > 0 && steps < kLongestPath; ++steps) {
    if (grammar.Final(state) != ::fst::TropicalWeight::Zero() && coin(0.3)) break;
    ::fst::ArcIterator<::fst::StdVectorFst> arcs(grammar, state);
    arcs.Seek(std::uniform_int_distribution<std::size_t>(0, grammar.NumArcs(state) - 1)(random_));
    if (arcs.Value().ilabel != 0) text.push_back(static_cast<char>(arcs.Value().ilabel));
    state = arcs.Value().nextstate;
  }
  return text;
}

int RandomGrammars::label() {
  // Epsilon, ASCII, and the bytes of "é" (C3 A9) and "中" (E4 B8 AD).
  static constexpr int kLabels[] = {0, 0, 'a', 'b', 'c', 0xC3, 0xA9, 0xE4, 0xB8, 0xAD};
  return kLabels[std::uniform_int_distribution<std::size_t>(0, std::size(kLabels) - 1)(random_)];
}

float RandomGrammars::weight() {
  return std::uniform_real_distribution<float>(-5.0f, 5.0f)(random_);
}

bool RandomGrammars::coin(double p) { return std::bernoulli_distribution(p)(random_); }

}  // namespace textnorm::testing
