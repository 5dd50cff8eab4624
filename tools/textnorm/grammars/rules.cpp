#include "tools/textnorm/grammars/rules.h"

#include <fst/arcsort.h>
#include <fst/closure.h>
#include <fst/compose.h>
#include <fst/concat.h>
#include <fst/connect.h>
#include <fst/determinize.h>
#include <fst/difference.h>
#include <fst/encode.h>
#include <fst/minimize.h>
#include <fst/project.h>
#include <fst/rmepsilon.h>
#include <fst/union.h>

#include <algorithm>

#include "tools/textnorm/grammars/checks.h"

namespace textnorm::grammars {
namespace {

int byteLabel(char byte) { return static_cast<unsigned char>(byte); }

// A chain reading `input` and writing `output`, the shorter side padded with epsilons.
Rule chain(std::string_view input, std::string_view output) {
  Rule rule;
  auto state = rule.AddState();
  rule.SetStart(state);
  const auto length = std::max(input.size(), output.size());
  for (std::size_t i = 0; i < length; ++i) {
    const auto next = rule.AddState();
    const int in = i < input.size() ? byteLabel(input[i]) : 0;
    const int out = i < output.size() ? byteLabel(output[i]) : 0;
    rule.AddArc(state, ::fst::StdArc(in, out, ::fst::TropicalWeight::One(), next));
    state = next;
  }
  rule.SetFinal(state, ::fst::TropicalWeight::One());
  return rule;
}

// Determinizing a weighted acceptor may not end; only unweighted ones are made deterministic.
bool isUnweightedAcceptor(const Rule& rule) {
  constexpr auto kWanted = ::fst::kAcceptor | ::fst::kUnweighted;
  return rule.Properties(kWanted, true) == kWanted;
}

// More ways into a rule than any of ours has; a rule with more is built wrong.
constexpr std::size_t kMostOpeningPaths = 1000000;

// A way from a rule's start through arcs that read nothing: where it is, what it wrote and
// what it weighs, and the states it passed (no state twice: that would be a cycle).
struct OpeningPath {
  Rule::StateId state;
  std::vector<int> written;
  float weight = 0.0f;
  std::vector<Rule::StateId> passed;
};

// From `from`, reads `input` (0 for none) and writes `written`, then goes on at `to`.
void addChain(Rule& rule, Rule::StateId from, int input, const std::vector<int>& written,
              float weight, Rule::StateId to) {
  if (written.size() <= 1) {
    rule.AddArc(from, ::fst::StdArc(input, written.empty() ? 0 : written[0],
                                    ::fst::TropicalWeight(weight), to));
    return;
  }
  auto at = rule.AddState();
  rule.AddArc(from, ::fst::StdArc(input, written[0], ::fst::TropicalWeight(weight), at));
  for (std::size_t i = 1; i < written.size(); ++i) {
    const auto next = i + 1 == written.size() ? to : rule.AddState();
    rule.AddArc(at, ::fst::StdArc(0, written[i], ::fst::TropicalWeight::One(), next));
    at = next;
  }
}

}  // namespace

Rule accept(std::string_view bytes) { return chain(bytes, bytes); }
Rule cross(std::string_view input, std::string_view output) { return chain(input, output); }
Rule insert(std::string_view output) { return chain({}, output); }

Rule removing(Rule rule) {
  ::fst::Project(&rule, ::fst::ProjectType::INPUT);
  for (::fst::StateIterator<Rule> states(rule); !states.Done(); states.Next()) {
    for (::fst::MutableArcIterator<Rule> arcs(&rule, states.Value()); !arcs.Done(); arcs.Next()) {
      auto arc = arcs.Value();
      arc.olabel = 0;
      arcs.SetValue(arc);
    }
  }
  return rule;
}

Rule byteRange(unsigned char first, unsigned char last) {
  Rule rule;
  rule.AddState();
  rule.AddState();
  rule.SetStart(0);
  rule.SetFinal(1, ::fst::TropicalWeight::One());
  for (int byte = first; byte <= last; ++byte) {
    rule.AddArc(0, ::fst::StdArc(byte, byte, ::fst::TropicalWeight::One(), 1));
  }
  return rule;
}

Rule oneOf(const std::vector<std::string_view>& texts) {
  std::vector<Rule> rules;
  rules.reserve(texts.size());
  for (const auto text : texts) rules.push_back(accept(text));
  return alternatives(std::move(rules));
}

Rule utf8Character() {
  const auto tail = [] { return byteRange(0x80, 0xBF); };
  return compact(alternatives({
      byteRange(0x01, 0x7F),
      concat({byteRange(0xC2, 0xDF), tail()}),
      concat({byteRange(0xE0, 0xE0), byteRange(0xA0, 0xBF), tail()}),
      concat({byteRange(0xE1, 0xEC), tail(), tail()}),
      concat({byteRange(0xED, 0xED), byteRange(0x80, 0x9F), tail()}),
      concat({byteRange(0xEE, 0xEF), tail(), tail()}),
      concat({byteRange(0xF0, 0xF0), byteRange(0x90, 0xBF), tail(), tail()}),
      concat({byteRange(0xF1, 0xF3), tail(), tail(), tail()}),
      concat({byteRange(0xF4, 0xF4), byteRange(0x80, 0x8F), tail(), tail()}),
  }));
}

Rule whitespaceCharacter() {
  return compact(alternatives({
      byteRange(0x09, 0x0D),
      oneOf({" ", "\u0085", "\u00A0", "\u1680"}),
      concat({accept("\xE2\x80"), byteRange(0x80, 0x8A)}),  // U+2000 to U+200A
      oneOf({"\u2028", "\u2029", "\u202F", "\u205F", "\u3000"}),
  }));
}

Rule asciiPunctuation() {
  return compact(alternatives({byteRange(0x21, 0x2F), byteRange(0x3A, 0x40), byteRange(0x5B, 0x60),
                               byteRange(0x7B, 0x7E)}));
}

Rule charactersExcept(const Rule& characters, const Rule& excluded) {
  Rule difference;
  ::fst::Difference(compact(characters), compact(excluded), &difference);
  return compact(difference);
}

Rule textsExcept(const Rule& texts, const Rule& excluded) {
  return charactersExcept(texts, excluded);
}

Rule concat(std::vector<Rule> rules) {
  Rule result = accept({});
  for (const auto& rule : rules) ::fst::Concat(&result, rule);
  return result;
}

Rule alternatives(std::vector<Rule> rules) {
  Rule result;
  for (const auto& rule : rules) ::fst::Union(&result, rule);
  return result;
}

Rule star(Rule rule) {
  ::fst::Closure(&rule, ::fst::CLOSURE_STAR);
  return rule;
}

Rule plus(Rule rule) {
  ::fst::Closure(&rule, ::fst::CLOSURE_PLUS);
  return rule;
}

Rule compose(const Rule& first, const Rule& second) {
  Rule result;
  ::fst::Compose(compact(first), compact(second), &result);
  return result;
}

Rule weighted(Rule rule, float weight) {
  Rule result = accept({});
  result.SetFinal(0, ::fst::TropicalWeight(weight));
  ::fst::Concat(&result, rule);
  return result;
}

Rule compact(Rule rule) {
  ::fst::RmEpsilon(&rule);
  if (isUnweightedAcceptor(rule)) {
    Rule deterministic;
    ::fst::Determinize(rule, &deterministic);
    ::fst::Minimize(&deterministic);
    rule = std::move(deterministic);
  }
  ::fst::ArcSort(&rule, ::fst::ILabelCompare<::fst::StdArc>());
  return rule;
}

Rule minimalPairs(Rule rule) {
  ::fst::RmEpsilon(&rule);
  ::fst::EncodeMapper<::fst::StdArc> pairs(::fst::kEncodeLabels, ::fst::ENCODE);
  ::fst::Encode(&rule, &pairs);
  Rule deterministic;
  ::fst::Determinize(rule, &deterministic);
  ::fst::Minimize(&deterministic);
  ::fst::Decode(&deterministic, pairs);
  ::fst::ArcSort(&deterministic, ::fst::ILabelCompare<::fst::StdArc>());
  return deterministic;
}

Rule minimalArcs(Rule rule) {
  ::fst::RmEpsilon(&rule);
  ::fst::EncodeMapper<::fst::StdArc> arcs(::fst::kEncodeLabels | ::fst::kEncodeWeights,
                                          ::fst::ENCODE);
  ::fst::Encode(&rule, &arcs);
  Rule deterministic;
  ::fst::Determinize(rule, &deterministic);
  ::fst::Minimize(&deterministic);
  ::fst::Decode(&deterministic, arcs);
  ::fst::ArcSort(&deterministic, ::fst::ILabelCompare<::fst::StdArc>());
  return deterministic;
}

Rule readingFirst(Rule rule) {
  ::fst::RmEpsilon(&rule);
  if (rule.Start() == ::fst::kNoStateId) return rule;
  const auto start = rule.AddState();
  std::vector<OpeningPath> open{{rule.Start(), {}, 0.0f, {rule.Start()}}};
  std::size_t paths = 0;
  while (!open.empty()) {
    auto path = std::move(open.back());
    open.pop_back();
    const auto finalWeight = rule.Final(path.state);
    if (finalWeight != ::fst::TropicalWeight::Zero()) {
      // A rule that reads nothing has nothing to write its text after: it stays as it was.
      const auto end = rule.AddState();
      addChain(rule, start, 0, path.written, path.weight, end);
      rule.SetFinal(end, finalWeight);
    }
    std::vector<::fst::StdArc> arcs;
    for (::fst::ArcIterator<Rule> it(rule, path.state); !it.Done(); it.Next()) {
      arcs.push_back(it.Value());
    }
    for (const auto& arc : arcs) {
      auto written = path.written;
      if (arc.olabel != 0) written.push_back(arc.olabel);
      const float weight = path.weight + arc.weight.Value();
      if (arc.ilabel != 0) {
        if (++paths > kMostOpeningPaths) throw GrammarRefused("a rule opens in too many ways");
        addChain(rule, start, arc.ilabel, written, weight, arc.nextstate);
        continue;
      }
      if (std::find(path.passed.begin(), path.passed.end(), arc.nextstate) != path.passed.end()) {
        throw GrammarRefused("a rule has a cycle that reads nothing");
      }
      auto passed = path.passed;
      passed.push_back(arc.nextstate);
      open.push_back({arc.nextstate, std::move(written), weight, std::move(passed)});
    }
  }
  rule.SetStart(start);
  ::fst::Connect(&rule);
  ::fst::ArcSort(&rule, ::fst::ILabelCompare<::fst::StdArc>());
  return rule;
}

}  // namespace textnorm::grammars
