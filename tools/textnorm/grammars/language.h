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
};

struct LanguageRules {
  std::string code;
  Tokenization tokenization = Tokenization::words;
  std::vector<TokenClass> classes;
  Rule verbalizer;
  std::optional<Rule> postprocessor;
};

struct CompiledGrammar {
  std::string fileName;  // as the gzip header names it: "en_classify.fst"
  Rule grammar;
};

// The classifier, verbalizer and post-processor of a language, each checked: a classifier that
// does not read every text, a class whose tokens the verbalizer does not read, a post-processor
// that does not read every text, or any grammar of the wrong form (checks.h) is refused with
// GrammarRefused.
std::vector<CompiledGrammar> compileLanguage(const LanguageRules& rules);

}  // namespace textnorm::grammars
