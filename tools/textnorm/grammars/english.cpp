#include "tools/textnorm/grammars/english.h"

#include "tools/textnorm/grammars/english_date.h"
#include "tools/textnorm/grammars/english_money.h"
#include "tools/textnorm/grammars/english_numbers.h"
#include "tools/textnorm/grammars/english_time.h"
#include "tools/textnorm/grammars/frame.h"
#include "tools/textnorm/grammars/tagged.h"

namespace textnorm::grammars {
namespace {

// Below a name token's weight, so a number read whole beats the same text cut into pieces.
constexpr float kEnglishNumberWeight = 0.5f;
// Above any one number token's, below two: a digit run any class reads whole is read by it.
constexpr float kEnglishDigitRunWeight = 0.9f;

Rule asciiDigit() { return byteRange('0', '9'); }

Rule signedCardinal() { return concat({optionally(cross("-", "minus ")), englishCardinal()}); }

Rule cardinalGroup() { return writeGroup("cardinal", writeTextEntry("integer", signedCardinal())); }

Rule decimalGroup() {
  return writeGroup("decimal",
                    concat({optionally(writeTextEntry("integer_part", signedCardinal())),
                            writeTextEntry("fractional_part",
                                           concat({removing(accept(".")), englishDigits()}))}));
}

// "1" or more than one, as the denominator's number must agree.
Rule denominatorWords(bool plural) {
  const auto atLeastFive =
      alternatives({byteRange('5', '9'), concat({byteRange('1', '9'), plus(asciiDigit())})});
  return alternatives({
      cross("1", "over one"),
      cross("2", plural ? "halves" : "half"),
      cross("3", plural ? "thirds" : "third"),
      cross("4", plural ? "quarters" : "quarter"),
      concat({compose(compose(atLeastFive, englishCardinal()), englishOrdinalOfWords()),
              insert(plural ? "s" : "")}),
  });
}

Rule fractionGroup() {
  const auto notOne = alternatives(
      {accept("0"), byteRange('2', '9'), concat({byteRange('1', '9'), plus(asciiDigit())})});
  return writeGroup(
      "fraction",
      alternatives({
          concat({writeTextEntry("numerator", cross("1", "one")), removing(accept("/")),
                  writeTextEntry("denominator", denominatorWords(false))}),
          concat({writeTextEntry("numerator", compose(notOne, englishCardinal())),
                  removing(accept("/")), writeTextEntry("denominator", denominatorWords(true))}),
      }));
}

TokenClass englishNumberClass(const char* name, Rule group, float weight = kEnglishNumberWeight) {
  return {name, weighted(writeToken(minimalPairs(std::move(group))), weight)};
}

TokenClass englishReorderedClass(const char* name, Rule group, Rule verbalizedGroup) {
  auto tokens = englishNumberClass(name, std::move(group));
  tokens.verbalizedOrder = writeToken(std::move(verbalizedGroup));
  return tokens;
}

std::vector<TokenClass> englishClasses() {
  std::vector<TokenClass> classes;
  classes.push_back(englishNumberClass("cardinal", cardinalGroup()));
  // "5-10" is a range, not five and minus ten.
  classes.push_back(englishNumberClass(
      "cardinal", writeGroup("cardinal", writeTextEntry("integer", concat({englishCardinal(),
                                                                           cross("-", " to "),
                                                                           englishCardinal()})))));
  classes.push_back(englishNumberClass("decimal", decimalGroup()));
  classes.push_back(englishNumberClass(
      "ordinal", writeGroup("ordinal", writeTextEntry("integer", englishOrdinal()))));
  classes.push_back(englishNumberClass(
      "measure", writeGroup("measure", concat({alternatives({cardinalGroup(), decimalGroup()}),
                                               writeTextEntry("units", cross("%", "percent"))}))));
  classes.push_back(englishNumberClass("fraction", fractionGroup()));
  classes.push_back(
      englishReorderedClass("money", englishMoneyGroup(true), englishMoneyGroup(false)));
  classes.push_back(englishNumberClass("time", englishTimeGroup()));
  classes.push_back(englishReorderedClass("date", englishDateGroup(false), englishDateGroup(true)));
  classes.push_back(englishNumberClass(
      "cardinal", writeGroup("cardinal", writeTextEntry("integer", englishDigits())),
      kEnglishDigitRunWeight));
  classes.push_back(nameClassLeaving(asciiDigit()));
  return classes;
}

Rule readCardinalGroup() {
  return readGroup("cardinal", readTextEntry("integer", englishSpokenWords()));
}

Rule readDecimalGroup() {
  return readGroup(
      "decimal",
      concat(
          {optionally(concat({readTextEntry("integer_part", englishSpokenWords()), insert(" ")})),
           insert("point "), readTextEntry("fractional_part", englishSpokenWords())}));
}

Rule englishVerbalizer() {
  return alternatives({
      nameVerbalizer(),
      readToken(readCardinalGroup()),
      readToken(readDecimalGroup()),
      readToken(readGroup("ordinal", readTextEntry("integer", englishSpokenWords()))),
      readToken(readGroup(
          "measure", concat({alternatives({readCardinalGroup(), readDecimalGroup()}), insert(" "),
                             readTextEntry("units", englishSpokenWords())}))),
      readToken(readGroup("fraction",
                          concat({readTextEntry("numerator", englishSpokenWords()), insert(" "),
                                  readTextEntry("denominator", englishSpokenWords())}))),
      readToken(englishMoneyReader()),
      readToken(englishTimeReader()),
      readToken(englishDateReader()),
  });
}

}  // namespace

LanguageRules englishRules() {
  LanguageRules rules;
  rules.code = "en";
  rules.tokenization = Tokenization::words;
  rules.classes = englishClasses();
  rules.verbalizer = englishVerbalizer();
  rules.postprocessor = englishPunctuationSpacing();
  return rules;
}

}  // namespace textnorm::grammars
