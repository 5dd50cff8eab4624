#include "tools/textnorm/grammars/language.h"

#include "tools/textnorm/grammars/checks.h"

#include <fst/arc-map.h>
#include <fst/connect.h>
#include <fst/difference.h>
#include <fst/project.h>

namespace textnorm::grammars {
namespace {

// Marks the end of a token while the classifier is built; no byte has this label.
constexpr int kTokenEndLabel = 1000;

Rule tokenEnd() {
  Rule end;
  end.AddState();
  end.AddState();
  end.SetStart(0);
  end.SetFinal(1, ::fst::TropicalWeight::One());
  end.AddArc(0, ::fst::StdArc(kTokenEndLabel, 0, ::fst::TropicalWeight::One(), 1));
  return end;
}

// Copies text, writing a token end wherever a token may end: anywhere but between two digits.
// Cut there, "13/13/2024" would be read as "1" and a date, "24:00" as "2" and a time.
Rule tokenEndsOutsideDigitRuns() {
  enum State { atTokenEnd, afterOther, afterDigit, atTokenEndAfterDigit };
  Rule ends;
  for (int state = atTokenEnd; state <= atTokenEndAfterDigit; ++state) ends.AddState();
  ends.SetStart(atTokenEnd);
  const auto one = ::fst::TropicalWeight::One();
  ends.SetFinal(atTokenEnd, one);
  ends.SetFinal(atTokenEndAfterDigit, one);
  for (int state = atTokenEnd; state <= atTokenEndAfterDigit; ++state) {
    for (int byte = 1; byte <= 255; ++byte) {
      const bool digit = byte >= '0' && byte <= '9';
      if (digit && state == atTokenEndAfterDigit) continue;
      ends.AddArc(state, ::fst::StdArc(byte, byte, one, digit ? afterDigit : afterOther));
    }
    const bool afterADigit = state == afterDigit || state == atTokenEndAfterDigit;
    ends.AddArc(state, ::fst::StdArc(0, kTokenEndLabel, one,
                                     afterADigit ? atTokenEndAfterDigit : atTokenEnd));
  }
  return ends;
}

Rule classifierOf(const LanguageRules& rules) {
  std::vector<Rule> tokens;
  for (const auto& tokenClass : rules.classes) tokens.push_back(tokenClass.classifier);
  if (rules.tokenization == Tokenization::characters) return compact(star(alternatives(tokens)));
  tokens.push_back(removing(whitespaceCharacter()));
  // Whole words: a digit run is one token, whichever class reads it.
  const auto marked = star(concat({alternatives(std::move(tokens)), tokenEnd()}));
  return compact(compose(tokenEndsOutsideDigitRuns(), marked));
}

Rule textsReadByClass(const TokenClass& tokenClass) {
  auto read = tokenClass.classifier;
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
// already read (the later classes, the catch-alls, first) adds nothing to it.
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

}  // namespace

std::vector<CompiledGrammar> compileLanguage(const LanguageRules& rules) {
  const auto classifyName = rules.code + "_classify.fst";
  const auto verbalizeName = rules.code + "_verbalize.fst";
  const auto postprocessName = rules.code + "_postprocess.fst";

  auto classifier = classifierOf(rules);
  checkGrammarForm(classifier, classifyName);
  checkReadsEveryText(textsReadBy(rules), classifyName);

  auto verbalizer = compact(rules.verbalizer);
  checkGrammarForm(verbalizer, verbalizeName);
  for (const auto& tokenClass : rules.classes) {
    checkReadsEveryOutput(tokenClass.verbalizedOrder.value_or(tokenClass.classifier), verbalizer,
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
