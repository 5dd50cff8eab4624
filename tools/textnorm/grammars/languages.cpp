#include "tools/textnorm/grammars/languages.h"

#include "tools/textnorm/grammars/english.h"
#include "tools/textnorm/grammars/frame.h"
#include "tools/textnorm/grammars/german.h"
#include "tools/textnorm/grammars/hindi.h"
#include "tools/textnorm/grammars/japanese.h"
#include "tools/textnorm/grammars/mandarin.h"

namespace textnorm::grammars {
namespace {

LanguageRules frameLanguage(std::string code, Tokenization tokenization,
                            std::optional<Rule> postprocessor) {
  LanguageRules rules;
  rules.code = std::move(code);
  rules.tokenization = tokenization;
  rules.classes.push_back(nameClass(tokenization));
  rules.verbalizer = nameVerbalizer();
  rules.postprocessor = std::move(postprocessor);
  return rules;
}

}  // namespace

std::vector<LanguageRules> allLanguageRules() {
  std::vector<LanguageRules> languages;
  languages.push_back(englishRules());
  languages.push_back(mandarinRules());
  languages.push_back(japaneseRules());
  languages.push_back(frameLanguage("fr", Tokenization::words, std::nullopt));
  languages.push_back(frameLanguage("es", Tokenization::words, std::nullopt));
  languages.push_back(germanRules());
  languages.push_back(hindiRules());
  return languages;
}

}  // namespace textnorm::grammars
