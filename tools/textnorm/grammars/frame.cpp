#include "tools/textnorm/grammars/frame.h"

#include "tools/textnorm/grammars/tagged.h"

namespace textnorm::grammars {
namespace {

constexpr float kNameTokenWeight = 1.0f;
// Each rewrite gains this much, so the text with the most rewrites wins.
constexpr float kSpacingRewriteWeight = -1.0f;

Rule nameValue(Tokenization tokenization) {
  if (tokenization == Tokenization::characters) return utf8Character();
  const auto wordCharacter =
      charactersExcept(utf8Character(), alternatives({whitespaceCharacter(), asciiPunctuation()}));
  return alternatives({plus(wordCharacter), asciiPunctuation()});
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
  return {"name",
          weighted(writeToken(writeTextEntry("name", nameValue(tokenization))), kNameTokenWeight)};
}

TokenClass nameClassLeaving(const Rule& unread) {
  const auto wordCharacter = charactersExcept(
      utf8Character(), alternatives({whitespaceCharacter(), asciiPunctuation(), unread}));
  return {"name", weighted(writeToken(writeTextEntry(
                               "name", alternatives({plus(wordCharacter), asciiPunctuation()}))),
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
