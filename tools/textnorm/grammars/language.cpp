#include "tools/textnorm/grammars/language.h"

#include "tools/textnorm/grammars/checks.h"
#include "tools/textnorm/grammars/tagged.h"
#include "tools/textnorm/grammars/token_boundaries.h"

#include <fst/arc-map.h>
#include <fst/connect.h>
#include <fst/determinize.h>
#include <fst/difference.h>
#include <fst/minimize.h>
#include <fst/project.h>
#include <fst/rmepsilon.h>

namespace textnorm::grammars {
namespace {

Rule tokenEnd() {
  Rule end;
  end.AddState();
  end.AddState();
  end.SetStart(0);
  end.SetFinal(1, ::fst::TropicalWeight::One());
  end.AddArc(0, ::fst::StdArc(kTokenEndLabel, 0, ::fst::TropicalWeight::One(), 1));
  return end;
}

// `rule` with its silent hyphens read as the hyphens they stand for.
Rule hyphensAsWritten(Rule rule, bool onInput) {
  for (::fst::StateIterator<Rule> states(rule); !states.Done(); states.Next()) {
    for (::fst::MutableArcIterator<Rule> arcs(&rule, states.Value()); !arcs.Done(); arcs.Next()) {
      auto arc = arcs.Value();
      auto& label = onInput ? arc.ilabel : arc.olabel;
      if (label == kSilentHyphenLabel) label = '-';
      arcs.SetValue(arc);
    }
  }
  return rule;
}

// The class's rule of the tokens the verbalizer reads.
Rule verbalizedTokens(const TokenClass& tokenClass) {
  return tokenClass.verbalizedOrder.value_or(tokenClass.classifier);
}

bool writtenWhole(const LanguageRules& rules, const TokenClass& tokenClass) {
  return rules.tokenValues == TokenValues::written && !tokenClass.writesItsEntries;
}

Rule classifierTokens(const LanguageRules& rules, const TokenClass& tokenClass) {
  if (writtenWhole(rules, tokenClass)) return writtenTokens(tokenClass);
  return tokenClass.classifier;
}

Rule classifierOf(const LanguageRules& rules) {
  std::vector<Rule> tokens;
  for (const auto& tokenClass : rules.classes) {
    tokens.push_back(readingFirst(classifierTokens(rules, tokenClass)));
  }
  if (rules.tokenization == Tokenization::words) tokens.push_back(removing(whitespaceCharacter()));
  // The classes write the start of a token (" tokens { ") once, on one path, after its first
  // byte.
  auto anyToken = minimalPairs(alternatives(std::move(tokens)));
  if (rules.tokenization == Tokenization::characters) return compact(star(std::move(anyToken)));
  const auto marked = star(concat({std::move(anyToken), tokenEnd()}));
  return compact(compose(tokenBoundaries(rules.digits), marked));
}

// The texts a class reads, its silent hyphens as the hyphens written.
Rule textsReadByClass(const TokenClass& tokenClass) {
  auto read = hyphensAsWritten(tokenClass.classifier, true);
  ::fst::Project(&read, ::fst::ProjectType::INPUT);
  ::fst::ArcMap(&read, ::fst::RmWeightMapper<::fst::StdArc>());
  return compact(std::move(read));
}

bool readsNoneOutside(const Rule& texts, const Rule& within) {
  Rule outside;
  ::fst::Difference(texts, within, &outside);
  ::fst::Connect(&outside);
  return outside.Start() == ::fst::kNoStateId;
}

// What the classifier reads. Determinizing the classifier itself, whose number classes overlap
// at every digit, would not end in time; a class whose texts runs of the other classes' tokens
// already read (the later classes, the catch-alls, first) adds nothing to it. The token
// boundaries are left out: they only keep runs of digits and of a word's characters whole, which
// the catch-alls read whole.
Rule textsReadBy(const LanguageRules& rules) {
  std::vector<Rule> tokens;
  if (rules.tokenization == Tokenization::words) tokens.push_back(whitespaceCharacter());
  auto read = compact(star(alternatives(tokens)));
  for (auto tokenClass = rules.classes.rbegin(); tokenClass != rules.classes.rend(); ++tokenClass) {
    auto texts = textsReadByClass(*tokenClass);
    if (readsNoneOutside(texts, read)) continue;
    tokens.push_back(std::move(texts));
    read = compact(star(alternatives(tokens)));
  }
  return read;
}

// The verbalizer's readings of the tokens `tokenClass` writes in the order the verbalizer reads
// them, and of nothing else.
Rule entriesRead(const TokenClass& tokenClass, const Rule& verbalizer) {
  auto tokens = verbalizedTokens(tokenClass);
  ::fst::Project(&tokens, ::fst::ProjectType::OUTPUT);
  ::fst::ArcMap(&tokens, ::fst::RmWeightMapper<::fst::StdArc>());
  return compose(tokens, verbalizer);
}

Rule verbalizerOf(const LanguageRules& rules) {
  // Minimal over labels and weights: the verbalizers' readings, made of many copies of the same
  // field readers, take half the states.
  if (rules.tokenValues == TokenValues::spoken) return minimalArcs(rules.verbalizer);
  std::vector<Rule> readers;
  for (const auto& tokenClass : rules.classes) {
    readers.push_back(writtenWhole(rules, tokenClass) ? spokenTokens(tokenClass, rules.verbalizer)
                                                      : entriesRead(tokenClass, rules.verbalizer));
  }
  // One reading of what the tokens share (" tokens { ") rather than one a class.
  return minimalArcs(alternatives(std::move(readers)));
}

}  // namespace

Rule writtenTokens(const TokenClass& tokenClass) {
  auto texts = tokenClass.classifier;
  ::fst::Project(&texts, ::fst::ProjectType::INPUT);
  ::fst::RmEpsilon(&texts);
  Rule deterministic;
  ::fst::Determinize(texts, &deterministic);
  ::fst::Minimize(&deterministic);
  return writeToken(
      writeTextEntry(tokenClass.name, hyphensAsWritten(std::move(deterministic), false)));
}

Rule spokenTokens(const TokenClass& tokenClass, const Rule& verbalizer) {
  return readToken(readTextEntry(
      tokenClass.name, compose(hyphensAsWritten(verbalizedTokens(tokenClass), true), verbalizer)));
}

std::vector<CompiledGrammar> compileLanguage(const LanguageRules& rules) {
  const auto classifyName = rules.code + "_classify.fst";
  const auto verbalizeName = rules.code + "_verbalize.fst";
  const auto postprocessName = rules.code + "_postprocess.fst";

  auto classifier = classifierOf(rules);
  checkGrammarForm(classifier, classifyName);
  checkReadsEveryText(textsReadBy(rules), classifyName);

  auto verbalizer = verbalizerOf(rules);
  checkGrammarForm(verbalizer, verbalizeName);
  for (const auto& tokenClass : rules.classes) {
    const auto written =
        writtenWhole(rules, tokenClass) ? writtenTokens(tokenClass) : verbalizedTokens(tokenClass);
    checkReadsEveryOutput(written, verbalizer,
                          verbalizeName + " (tokens of the class " + tokenClass.name + ")");
  }

  std::vector<CompiledGrammar> compiled;
  compiled.push_back({classifyName, std::move(classifier)});
  compiled.push_back({verbalizeName, std::move(verbalizer)});
  if (rules.postprocessor) {
    auto postprocessor = minimalArcs(*rules.postprocessor);
    checkGrammarForm(postprocessor, postprocessName);
    checkReadsEveryText(postprocessor, postprocessName);
    compiled.push_back({postprocessName, std::move(postprocessor)});
  }
  return compiled;
}

}  // namespace textnorm::grammars
