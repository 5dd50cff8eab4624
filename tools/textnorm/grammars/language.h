#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/textnorm/grammars/rules.h"

namespace textnorm::grammars {

// How a classifier cuts text into tokens: at whitespace (which it drops, the driver joining the
// spoken tokens with one space), or into characters, whitespace included (languages written
// without spaces, whose driver joins the tokens with nothing).
enum class Tokenization { words, characters };

// One class of tokens: reads a token's text, writes its tagged form (tagged.h). Lower weights
// win where classes read the same text.
struct TokenClass {
  std::string name;
  Rule classifier;
  // The same tokens with their entries in the order the verbalizer reads them, where that is not
  // the order the classifier writes (the driver tries every order of a token's entries).
  std::optional<Rule> verbalizedOrder = std::nullopt;
  // With written token values: the class writes its tokens itself, entries of written text in
  // the tagged form, which the language's verbalizer reads in one of their orders ("2020-03-04"
  // is written year first and said month first: no reading of the text as it stands can say the
  // year last). Its tokens are not written whole under its name.
  bool writesItsEntries = false;
};

// What the classifier writes for a token. Its spoken words: the verbalizer only puts them in
// order. Or its written text under its class's name ("tokens { cardinal: \"1,234\" }"): the
// verbalizer reads the text as the class does and speaks it. Then the classifier only finds
// where tokens are and of which class, each class made deterministic, while a class that speaks
// a number as it reads its digits keeps a reading for every length the number may turn out to
// have, at every place a number may start; and the verbalizer reads each token in the one order
// the classifier writes it.
enum class TokenValues { spoken, written };

struct LanguageRules {
  std::string code;
  Tokenization tokenization = Tokenization::words;
  // The characters the language's number classes read as digits, where its words leave them
  // (nameClassLeaving): a token never ends between two of them (token_boundaries.h).
  Rule digits = byteRange('0', '9');
  TokenValues tokenValues = TokenValues::spoken;
  std::vector<TokenClass> classes;
  Rule verbalizer;
  std::optional<Rule> postprocessor;
};

struct CompiledGrammar {
  std::string fileName;  // as the gzip header names it: "en_classify.fst"
  Rule grammar;
};

// With written token values, the classifier's part of a class: the texts it reads, each written
// as it stands (a silent hyphen as "-") under the class's name, at the least weight the class
// reads it with.
Rule writtenTokens(const TokenClass& tokenClass);
// And the verbalizer's part: such tokens spoken as the class and `verbalizer` speak their text.
Rule spokenTokens(const TokenClass& tokenClass, const Rule& verbalizer);

// The classifier, verbalizer and post-processor of a language, each checked: a classifier that
// does not read every text, a class whose tokens the verbalizer does not read, a post-processor
// that does not read every text, or any grammar of the wrong form (checks.h) is refused with
// GrammarRefused.
std::vector<CompiledGrammar> compileLanguage(const LanguageRules& rules);

}  // namespace textnorm::grammars
