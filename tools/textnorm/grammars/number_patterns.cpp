#include "tools/textnorm/grammars/number_patterns.h"

#include <algorithm>

#include <fst/arcsort.h>
#include <fst/determinize.h>
#include <fst/encode.h>
#include <fst/minimize.h>
#include <fst/rmepsilon.h>
#include <fst/shortest-path.h>

#include "tools/textnorm/grammars/checks.h"
#include "tools/textnorm/grammars/tagged.h"

namespace textnorm::grammars {
namespace {

// More than any run of name characters one token of these languages takes in beside its digits.
constexpr float kDigitTokenWeight = 10.0f;

Rule repeated(const Rule& rule, int count) {
  std::vector<Rule> copies(static_cast<std::size_t>(count), rule);
  return concat(std::move(copies));
}

// One to `count` copies.
Rule upTo(const Rule& rule, int count) {
  std::vector<Rule> forms;
  for (int n = 1; n <= count; ++n) forms.push_back(repeated(rule, n));
  return alternatives(std::move(forms));
}

}  // namespace

Rule functionalCompact(Rule rule) {
  // Each pair of labels made one, so that determinizing never waits to write.
  ::fst::EncodeMapper<::fst::StdArc> pairs(::fst::kEncodeLabels, ::fst::ENCODE);
  ::fst::Encode(&rule, &pairs);
  ::fst::RmEpsilon(&rule);
  Rule deterministic;
  ::fst::Determinize(rule, &deterministic);
  ::fst::Minimize(&deterministic);
  ::fst::Decode(&deterministic, pairs);
  ::fst::ArcSort(&deterministic, ::fst::ILabelCompare<::fst::StdArc>());
  return deterministic;
}

Rule digitCharacter() { return byteRange('0', '9'); }

Rule digitsWithoutLeadingZero(int maxDigits) {
  auto first = byteRange('1', '9');
  if (maxDigits == 1) return first;
  return concat(
      {std::move(first), alternatives({accept({}), upTo(digitCharacter(), maxDigits - 1)})});
}

Rule ungrouped(std::string_view separator, int maxDigits) {
  const auto group = concat({removing(accept(separator)), repeated(digitCharacter(), 3)});
  std::vector<Rule> forms;
  for (int groups = 1; groups * 3 < maxDigits; ++groups) {
    const int leading = std::min(3, maxDigits - groups * 3);
    forms.push_back(concat({digitsWithoutLeadingZero(leading), repeated(group, groups)}));
  }
  return alternatives(std::move(forms));
}

Rule plainOrGrouped(std::string_view separator, int maxDigits) {
  return alternatives({digitsWithoutLeadingZero(maxDigits), ungrouped(separator, maxDigits)});
}

Rule digitByDigit(const std::array<std::string, 10>& words, std::string_view between) {
  std::vector<Rule> digits;
  for (int digit = 0; digit <= 9; ++digit) {
    digits.push_back(cross(std::string(1, static_cast<char>('0' + digit)), words[digit]));
  }
  const auto digit = alternatives(std::move(digits));
  return concat({digit, star(concat({insert(between), digit}))});
}

std::string wordsOf(const Rule& rule, std::string_view text) {
  const auto reading = compose(accept(text), rule);
  Rule best;
  ::fst::ShortestPath(reading, &best);
  if (best.Start() == ::fst::kNoStateId) {
    throw GrammarRefused("no reading of \"" + std::string(text) + "\"");
  }
  std::string words;
  for (auto state = best.Start(); best.NumArcs(state) > 0;) {
    const auto& arc = ::fst::ArcIterator<Rule>(best, state).Value();
    if (arc.olabel != 0) words.push_back(static_cast<char>(arc.olabel));
    state = arc.nextstate;
  }
  return words;
}

Rule calendarNumber(const Rule& cardinal, int first, int last, std::string_view unit) {
  std::vector<Rule> forms;
  for (int value = first; value <= last; ++value) {
    const auto words = wordsOf(cardinal, std::to_string(value)) + std::string(unit);
    forms.push_back(cross(std::to_string(value), words));
    if (value < 10) forms.push_back(cross("0" + std::to_string(value), words));
  }
  return alternatives(std::move(forms));
}

TokenClass digitTokenClass(const char* name, Rule group, float preference) {
  return {name, weighted(writeToken(std::move(group)), kDigitTokenWeight + preference)};
}

TokenClass spokenDigitTokenClass(const char* name, Rule reading, float preference) {
  return {name, weighted(writeSpokenToken(minimalPairs(std::move(reading))),
                         kDigitTokenWeight + preference)};
}

Rule fieldText() { return star(charactersExcept(utf8Character(), accept("\""))); }

Rule readFields(std::string_view group, const std::vector<std::string_view>& keys,
                std::string_view separator) {
  std::vector<Rule> fields;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) fields.push_back(insert(separator));
    fields.push_back(readTextEntry(keys[i], fieldText()));
  }
  return readToken(readGroup(group, concat(std::move(fields))));
}

}  // namespace textnorm::grammars
