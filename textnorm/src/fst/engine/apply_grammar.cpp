#include "textnorm/src/fst/engine/apply_grammar.h"

#include <fst/compose.h>
#include <fst/connect.h>
#include <fst/matcher.h>
#include <fst/rmepsilon.h>

#include <limits>
#include <utility>
#include <vector>

#include "platform/text/utf8_lossy.h"

namespace textnorm {
namespace {

using StateId = ::fst::StdArc::StateId;
using Label = ::fst::StdArc::Label;

::fst::StdVectorFst textAcceptor(std::string_view text) {
  ::fst::StdVectorFst acceptor;
  acceptor.ReserveStates(static_cast<StateId>(text.size() + 1));
  acceptor.AddState();
  acceptor.SetStart(0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto next = acceptor.AddState();
    const auto byte = static_cast<Label>(static_cast<unsigned char>(text[i]));
    acceptor.AddArc(next - 1, ::fst::StdArc(byte, byte, ::fst::TropicalWeight::One(), next));
  }
  acceptor.SetFinal(static_cast<StateId>(text.size()), ::fst::TropicalWeight::One());
  return acceptor;
}

bool failed(const ::fst::StdVectorFst& transducer) {
  return transducer.Properties(::fst::kError, false) != 0;
}

// Reverse finishing order of a depth-first search from the start: a topological order of an
// acyclic transducer. None when an arc leads back to a state still on the search path, since
// then the transducer has a cycle and relaxing in this order would follow a wrong path.
std::optional<std::vector<StateId>> topologicalOrder(const ::fst::StdVectorFst& transducer) {
  enum class Mark : unsigned char { unseen, open, finished };
  std::vector<Mark> marks(static_cast<std::size_t>(transducer.NumStates()), Mark::unseen);
  std::vector<StateId> finished;
  finished.reserve(marks.size());
  std::vector<std::pair<StateId, bool>> stack{{transducer.Start(), false}};
  while (!stack.empty()) {
    const auto [state, expanded] = stack.back();
    stack.pop_back();
    if (expanded) {
      marks[static_cast<std::size_t>(state)] = Mark::finished;
      finished.push_back(state);
      continue;
    }
    if (marks[static_cast<std::size_t>(state)] != Mark::unseen) continue;
    marks[static_cast<std::size_t>(state)] = Mark::open;
    stack.emplace_back(state, true);
    for (::fst::ArcIterator<::fst::StdVectorFst> arcs(transducer, state); !arcs.Done();
         arcs.Next()) {
      const auto next = arcs.Value().nextstate;
      const auto mark = marks[static_cast<std::size_t>(next)];
      if (mark == Mark::open) return std::nullopt;
      if (mark == Mark::unseen) stack.emplace_back(next, false);
    }
  }
  return std::vector<StateId>(finished.rbegin(), finished.rend());
}

std::optional<std::string> lowestWeightOutput(const ::fst::StdVectorFst& transducer) {
  const auto order = topologicalOrder(transducer);
  if (!order) return std::nullopt;

  constexpr float kUnreached = std::numeric_limits<float>::infinity();
  struct Reached {
    float distance = kUnreached;
    StateId from = ::fst::kNoStateId;
    Label output = 0;
  };
  std::vector<Reached> reached(static_cast<std::size_t>(transducer.NumStates()));
  reached[static_cast<std::size_t>(transducer.Start())].distance = 0.0f;
  for (const auto state : *order) {
    const float distance = reached[static_cast<std::size_t>(state)].distance;
    if (distance == kUnreached) continue;
    for (::fst::ArcIterator<::fst::StdVectorFst> arcs(transducer, state); !arcs.Done();
         arcs.Next()) {
      const auto& arc = arcs.Value();
      const float through = distance + arc.weight.Value();
      auto& next = reached[static_cast<std::size_t>(arc.nextstate)];
      if (through < next.distance) next = {through, state, arc.olabel};
    }
  }

  StateId best = ::fst::kNoStateId;
  float bestTotal = kUnreached;
  for (StateId state = 0; state < transducer.NumStates(); ++state) {
    const auto finalWeight = transducer.Final(state);
    if (finalWeight == ::fst::TropicalWeight::Zero()) continue;
    const float total = reached[static_cast<std::size_t>(state)].distance + finalWeight.Value();
    if (total < bestTotal) {
      bestTotal = total;
      best = state;
    }
  }
  if (best == ::fst::kNoStateId) return std::nullopt;

  std::string output;
  for (auto state = best; state != transducer.Start();) {
    const auto& step = reached[static_cast<std::size_t>(state)];
    if (step.output != 0) output.push_back(static_cast<char>(step.output));
    state = step.from;
  }
  return std::string(output.rbegin(), output.rend());
}

}  // namespace

std::optional<std::string> apply_grammar(const Transducer& grammar, std::string_view text) {
  ensureFstErrorsAreNotFatal();
  using SortedMatcher = ::fst::SortedMatcher<::fst::StdFst>;
  using SequenceFilter = ::fst::SequenceComposeFilter<SortedMatcher>;
  const auto acceptor = textAcceptor(text);
  // Every state is expanded once and copied out: collecting the cache's garbage as it grows
  // would rescan it again and again, making long texts cost the square of their length.
  const ::fst::ComposeFstOptions<::fst::StdArc, SortedMatcher, SequenceFilter> options(
      ::fst::CacheOptions(false, 0));
  // Lazy: expanding it builds only the pairs of input position and grammar state that the text
  // reaches, never the whole grammar.
  ::fst::StdVectorFst composed(::fst::ComposeFst<::fst::StdArc>(acceptor, grammar, options));
  if (failed(composed)) return std::nullopt;
  ::fst::Connect(&composed);
  if (failed(composed) || composed.Start() == ::fst::kNoStateId) return std::nullopt;
  // Most compositions have no arc that reads and writes nothing; removing none would still
  // cost a closure per state.
  if (composed.Properties(::fst::kEpsilons, true) != 0) {
    ::fst::RmEpsilon(&composed);
    if (failed(composed) || composed.Start() == ::fst::kNoStateId) return std::nullopt;
  }

  auto output = lowestWeightOutput(composed);
  if (!output) return std::nullopt;
  auto written = platform::text::utf8Lossy(*output);
  if (written.empty()) return std::nullopt;
  return written;
}

}  // namespace textnorm
