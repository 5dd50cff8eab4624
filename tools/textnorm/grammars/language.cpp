#include "tools/textnorm/grammars/language.h"

#include "tools/textnorm/grammars/checks.h"

namespace textnorm::grammars {
namespace {

Rule classifierOf(const LanguageRules& rules) {
  std::vector<Rule> tokens;
  for (const auto& tokenClass : rules.classes) tokens.push_back(tokenClass.classifier);
  if (rules.tokenization == Tokenization::words) tokens.push_back(removing(whitespaceCharacter()));
  return compact(star(alternatives(std::move(tokens))));
}

}  // namespace

std::vector<CompiledGrammar> compileLanguage(const LanguageRules& rules) {
  const auto classifyName = rules.code + "_classify.fst";
  const auto verbalizeName = rules.code + "_verbalize.fst";
  const auto postprocessName = rules.code + "_postprocess.fst";

  auto classifier = classifierOf(rules);
  checkGrammarForm(classifier, classifyName);
  checkReadsEveryText(classifier, classifyName);

  auto verbalizer = compact(rules.verbalizer);
  checkGrammarForm(verbalizer, verbalizeName);
  for (const auto& tokenClass : rules.classes) {
    checkReadsEveryOutput(tokenClass.classifier, verbalizer,
                          verbalizeName + " (tokens of the class " + tokenClass.name + ")");
  }

  std::vector<CompiledGrammar> compiled;
  compiled.push_back({classifyName, std::move(classifier)});
  compiled.push_back({verbalizeName, std::move(verbalizer)});
  if (rules.postprocessor) {
    auto postprocessor = compact(*rules.postprocessor);
    checkGrammarForm(postprocessor, postprocessName);
    checkReadsEveryText(postprocessor, postprocessName);
    compiled.push_back({postprocessName, std::move(postprocessor)});
  }
  return compiled;
}

}  // namespace textnorm::grammars
