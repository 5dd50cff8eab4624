#include "tools/textnorm/grammars/frame.h"

#include "tools/textnorm/grammars/tagged.h"
#include "tools/textnorm/grammars/token_boundaries.h"

namespace textnorm::grammars {
namespace {

constexpr float kNameTokenWeight = 1.0f;
// Each rewrite gains this much, so the text with the most rewrites wins.
constexpr float kSpacingRewriteWeight = -1.0f;

// A word, kept whole where a hyphen or an apostrophe joins its parts ("well-known", "don't"):
// said as one, whatever else the sentence holds. A hyphen between it and a number is silent
// ("COVID-19", "5-year").
Rule wordValue(const Rule& wordCharacter) {
  const auto part = [&] { return plus(wordCharacter); };
  const auto silent = [] { return alternatives({accept({}), removing(silentHyphen())}); };
  return concat({silent(), part(), star(concat({oneOf({"-", "'"}), part()})), silent()});
}

std::vector<Rule> bracketRewrites() {
  std::vector<Rule> rewrites;
  for (const auto opening : {"(", "[", "{"}) {
    rewrites.push_back(weighted(cross(std::string(opening) + " ", opening), kSpacingRewriteWeight));
  }
  for (const auto closing : {")", "]", "}"}) {
    rewrites.push_back(weighted(cross(std::string(" ") + closing, closing), kSpacingRewriteWeight));
  }
  return rewrites;
}

Rule spacingRewriter(std::vector<Rule> rewrites) {
  rewrites.push_back(utf8Character());
  return star(alternatives(std::move(rewrites)));
}

}  // namespace

TokenClass nameClass(Tokenization tokenization) {
  if (tokenization == Tokenization::characters) return characterNameClassLeaving(Rule());
  return nameClassLeaving(Rule());
}

TokenClass nameClassLeaving(const Rule& unread) {
  return {"name",
          weighted(writeToken(writeTextEntry("name", alternatives({wordValue(wordCharacter(unread)),
                                                                   asciiPunctuation()}))),
                   kNameTokenWeight)};
}

TokenClass characterNameClassLeaving(const Rule& unread) {
  return {"name",
          weighted(writeToken(writeTextEntry("name", charactersExcept(utf8Character(), unread))),
                   kNameTokenWeight)};
}

Rule nameVerbalizer() { return readToken(readTextEntry("name", plus(utf8Character()))); }

Rule bracketSpacing() { return spacingRewriter(bracketRewrites()); }

Rule englishPunctuationSpacing() {
  auto rewrites = bracketRewrites();
  rewrites.push_back(weighted(cross(" ,", ","), kSpacingRewriteWeight));
  const auto letter = [] { return alternatives({byteRange('A', 'Z'), byteRange('a', 'z')}); };
  rewrites.push_back(
      weighted(concat({letter(), cross(" ' ", "'"), letter()}), kSpacingRewriteWeight));
  return spacingRewriter(std::move(rewrites));
}

}  // namespace textnorm::grammars
