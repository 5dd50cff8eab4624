#include "tools/textnorm/grammars/token_boundaries.h"

namespace textnorm::grammars {
namespace {

// One arc, from `input` to `output`: labels beyond the bytes, which `cross` cannot write.
Rule arc(int input, int output) {
  Rule rule;
  rule.AddState();
  rule.AddState();
  rule.SetStart(0);
  rule.SetFinal(1, ::fst::TropicalWeight::One());
  rule.AddArc(0, ::fst::StdArc(input, output, ::fst::TropicalWeight::One(), 1));
  return rule;
}

Rule anyByte() { return byteRange(1, 255); }
Rule tokenEnd() { return arc(kTokenEndLabel, kTokenEndLabel); }
Rule optionalTokenEnd() { return alternatives({accept({}), tokenEnd()}); }

// Everything the boundaries may write: bytes, token ends and silent hyphens.
Rule anything() { return star(alternatives({anyByte(), tokenEnd(), silentHyphen()})); }

// Text holding none of `inside`, not starting with one of `opening` and not ending with one of
// `closing`.
Rule without(std::vector<Rule> inside, std::vector<Rule> opening, std::vector<Rule> closing) {
  return textsExcept(
      anything(), alternatives({concat({anything(), alternatives(std::move(inside)), anything()}),
                                concat({alternatives(std::move(opening)), anything()}),
                                concat({anything(), alternatives(std::move(closing))})}));
}

// Every way of marking text: a token end may stand anywhere, any hyphen may be silent.
Rule everyMarking() {
  return star(alternatives({anyByte(), arc(0, kTokenEndLabel), arc('-', kSilentHyphenLabel)}));
}

// The markings a classifier may read.
Rule wellPlaced(const Rule& digits) {
  const auto end = [] { return tokenEnd(); };
  const auto hyphen = [] { return silentHyphen(); };
  const auto word = [&] { return wordCharacter(digits); };
  const auto digit = [&] { return digits; };
  // Neither a word's character nor a digit: white space and ASCII punctuation.
  const auto apart = [] {
    return alternatives({whitespaceCharacter(), asciiPunctuation(), silentHyphen()});
  };
  const auto hyphenBetween = [](Rule hyphenMark) {
    return concat({optionalTokenEnd(), std::move(hyphenMark), optionalTokenEnd()});
  };
  return without(
      {
          concat({end(), end()}),
          concat({end(), byteRange(0x80, 0xBF)}),
          concat({digit(), end(), digit()}),
          concat({word(), end(), word()}),
          concat({digit(), end(), accept("-"), digit()}),
          // Between a word and a number the hyphen is silent, and only there.
          concat({word(), hyphenBetween(accept("-")), digit()}),
          concat({digit(), hyphenBetween(accept("-")), word()}),
          concat({apart(), optionalTokenEnd(), hyphen()}),
          concat({hyphen(), optionalTokenEnd(), apart()}),
          concat({word(), hyphenBetween(hyphen()), word()}),
          concat({digit(), hyphenBetween(hyphen()), digit()}),
      },
      {concat({optionalTokenEnd(), hyphen()})}, {concat({hyphen(), optionalTokenEnd()})});
}

}  // namespace

Rule silentHyphen() { return arc(kSilentHyphenLabel, kSilentHyphenLabel); }

Rule wordCharacter(const Rule& digits) {
  return charactersExcept(utf8Character(),
                          alternatives({whitespaceCharacter(), asciiPunctuation(), digits}));
}

Rule tokenBoundaries(const Rule& digits) { return compose(everyMarking(), wellPlaced(digits)); }

}  // namespace textnorm::grammars
