#include "tools/textnorm/grammars/languages.h"

#include "tools/textnorm/grammars/english.h"
#include "tools/textnorm/grammars/french.h"
#include "tools/textnorm/grammars/german.h"
#include "tools/textnorm/grammars/hindi.h"
#include "tools/textnorm/grammars/japanese.h"
#include "tools/textnorm/grammars/mandarin.h"
#include "tools/textnorm/grammars/spanish.h"

namespace textnorm::grammars {
std::vector<LanguageRules> allLanguageRules() {
  std::vector<LanguageRules> languages;
  languages.push_back(englishRules());
  languages.push_back(mandarinRules());
  languages.push_back(japaneseRules());
  languages.push_back(frenchRules());
  languages.push_back(spanishRules());
  languages.push_back(germanRules());
  languages.push_back(hindiRules());
  return languages;
}

}  // namespace textnorm::grammars
