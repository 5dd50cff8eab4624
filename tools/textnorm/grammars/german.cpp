#include "tools/textnorm/grammars/german.h"

#include <string>

#include "tools/textnorm/grammars/english_numbers.h"
#include "tools/textnorm/grammars/frame.h"
#include "tools/textnorm/grammars/german_numbers.h"
#include "tools/textnorm/grammars/german_readings.h"
#include "tools/textnorm/grammars/number_patterns.h"
#include "tools/textnorm/grammars/numeral_classes.h"
#include "tools/textnorm/grammars/tagged.h"
#include "tools/textnorm/grammars/word_lists.h"

namespace textnorm::grammars {
namespace {

constexpr int kGermanLargestDigits = 18;
constexpr int kGermanLargestDenominator = 100;
// Any class that reads a digit run beats reading it digit by digit.
constexpr float kGermanDigitRunPreference = 0.5f;
// "der 3. Mai" is a date said after "der", before it is "der" and a date.
constexpr float kGermanSpokenDatePreference = -0.01f;
// "1" counting money or a fraction is "ein", not "eins".
constexpr float kGermanJoinedOnePreference = -0.01f;

class GermanGrammar {
 public:
  GermanGrammar()
      : numbers_(WordList::read("de", "numbers")),
        ordinals_(WordList::read("de", "ordinals")),
        months_(WordList::read("de", "months")),
        monthAbbreviations_(WordList::read("de", "month_abbreviations")),
        currencies_(WordList::read("de", "currencies")),
        cardinal_(germanCardinal(numbers_)),
        number_(functionalCompact(compose(
            alternatives({accept("0"), plainOrGrouped(".", kGermanLargestDigits)}), cardinal_))),
        numerals_(numbers_, number_, germanDigits(numbers_), ",", " ") {}

  LanguageRules rules() const {
    LanguageRules rules;
    rules.code = "de";
    rules.tokenization = Tokenization::words;
    rules.verbalizer = verbalizer();
    rules.classes = classes(rules.verbalizer);
    return rules;
  }

 private:
  std::string cardinalWords(int value) const { return wordsOf(cardinal_, std::to_string(value)); }

  // The stem ordinals and fractions are made from: dritt, zwanzigst.
  std::string ordinalStem(int value) const {
    for (const auto& [key, stem] : ordinals_.entries()) {
      if (key == std::to_string(value)) return stem;
    }
    return cardinalWords(value) + (value < 20 ? "t" : "st");
  }

  Rule optionalSpace() const { return optionally(removing(accept(" "))); }

  // "3. Mai", "3. Mai 2020", "03.05.2020"; and "2020-05-03", read year first and said day first
  // like the others (the driver's search of the entries' orders finds the verbalizer's;
  // `asVerbalized` writes that order).
  Rule dateGroup(bool asVerbalized) const {
    std::vector<Rule> dayForms;
    for (int day = 1; day <= 31; ++day) {
      const auto words = ordinalStem(day) + ordinals_.at("ending");
      dayForms.push_back(cross(std::to_string(day), words));
      if (day < 10) dayForms.push_back(cross("0" + std::to_string(day), words));
    }
    const auto day = [&] { return writeTextEntry("day", alternatives(dayForms)); };
    std::vector<Rule> monthNumbers;
    std::vector<Rule> monthNames;
    for (const auto& [number, name] : months_.entries()) {
      monthNumbers.push_back(cross(number, name));
      if (number.size() == 1) monthNumbers.push_back(cross("0" + number, name));
      monthNames.push_back(accept(name));
    }
    for (const auto& [abbreviation, name] : monthAbbreviations_.entries()) {
      monthNames.push_back(cross(abbreviation, name));
    }
    const auto numericMonth = [&] { return writeTextEntry("month", alternatives(monthNumbers)); };
    const auto namedMonth = [&] { return writeTextEntry("month", alternatives(monthNames)); };
    const auto year = [&] { return writeTextEntry("year", germanYear(numbers_)); };
    const auto dot = [] { return removing(accept(".")); };
    const auto dash = [] { return removing(accept("-")); };
    return writeGroup("date",
                      alternatives({
                          concat({day(), dot(), removing(accept(" ")), namedMonth()}),
                          concat({day(), dot(), removing(accept(" ")), namedMonth(),
                                  removing(accept(" ")), year()}),
                          concat({day(), dot(), numericMonth(), dot(), year()}),
                          asVerbalized ? concat({day(), dash(), numericMonth(), dash(), year()})
                                       : concat({year(), dash(), numericMonth(), dash(), day()}),
                      }));
  }

  Rule timeGroup() const {
    std::vector<Rule> hours;
    for (int hour = 0; hour <= 24; ++hour) {
      const auto words =
          (hour == 1 ? numbers_.at("1 joined") : cardinalWords(hour)) + " " + numbers_.at("hour");
      hours.push_back(cross(std::to_string(hour), words));
      if (hour < 10) hours.push_back(cross("0" + std::to_string(hour), words));
    }
    std::vector<Rule> minutes;
    for (int minute = 1; minute <= 59; ++minute) {
      minutes.push_back(
          cross((minute < 10 ? "0" : "") + std::to_string(minute), cardinalWords(minute)));
    }
    const auto hour = [&] { return writeTextEntry("hours", alternatives(hours)); };
    const auto minute = [&] { return writeTextEntry("minutes", alternatives(minutes)); };
    const auto uhr = [&] { return removing(accept(" " + numbers_.at("hour"))); };
    // "8.15 Uhr" is written with a full stop too, but only with its "Uhr": "8.15" alone may be
    // anything.
    return writeGroup("time",
                      alternatives({
                          concat({hour(), removing(accept(":00")), optionally(uhr())}),
                          concat({hour(), removing(accept(":")), minute(), optionally(uhr())}),
                          concat({hour(), removing(accept(".")),
                                  alternatives({removing(accept("00")), minute()}), uhr()}),
                      }));
  }

  // Cents: ",50" fünfzig, ",05" fünf; ",00" says nothing.
  Rule cents() const {
    std::vector<Rule> forms;
    for (int cent = 1; cent <= 99; ++cent) {
      forms.push_back(cross((cent < 10 ? "0" : "") + std::to_string(cent), cardinalWords(cent)));
    }
    return concat({removing(accept(",")),
                   alternatives({removing(accept("00")),
                                 writeTextEntry("fractional_part", alternatives(forms))})});
  }

  // The currency's words come first whichever side its sign is written: "5,50 €" and "€5,50"
  // are both said "fünf Euro fünfzig".
  Rule moneyGroup() const {
    const auto amount = [&] {
      return concat(
          {writeTextEntry("integer_part", countingQuantityWithoutDecimals()), optionally(cents())});
    };
    std::vector<Rule> forms;
    for (const auto& words : distinctCurrencyWords(currencies_)) {
      std::vector<Rule> signs;
      for (const auto& [sign, signWords] : currencies_.entries()) {
        if (signWords == words) signs.push_back(accept(sign));
      }
      const auto sign = [&] { return removing(alternatives(signs)); };
      const auto currency = [&] { return writeTextEntry("currency", insert(words)); };
      forms.push_back(concat({currency(), sign(), optionalSpace(), amount()}));
      forms.push_back(concat({currency(), amount(), optionalSpace(), sign()}));
    }
    return writeGroup("money", alternatives(std::move(forms)));
  }

  Rule countingQuantityWithoutDecimals() const {
    return alternatives({weighted(cross("1", numbers_.at("1 joined")), kGermanJoinedOnePreference),
                         numerals_.signedNumber()});
  }

  Rule fractionGroup() const {
    std::vector<Rule> denominators;
    for (int denominator = 3; denominator <= kGermanLargestDenominator; ++denominator) {
      auto stem = ordinalStem(denominator);
      // "Hundertstel", not "Einhundertstel".
      if (denominator == 100) stem = stem.substr(numbers_.at("1 joined").size());
      auto words = stem + ordinals_.at("fraction");
      words[0] = static_cast<char>(words[0] - 'a' + 'A');
      denominators.push_back(cross(std::to_string(denominator), words));
    }
    const auto over = [] { return removing(accept("/")); };
    const auto notOne =
        compose(alternatives({byteRange('2', '9'), concat({byteRange('1', '9'), digitCharacter()}),
                              concat({byteRange('1', '9'), digitCharacter(), digitCharacter()})}),
                cardinal_);
    return writeGroup(
        "fraction",
        alternatives({
            concat({writeTextEntry("numerator", cross("1", numbers_.at("1 joined"))), over(),
                    writeTextEntry("denominator", cross("2", ordinals_.at("half")))}),
            concat({writeTextEntry("numerator", notOne), over(),
                    writeTextEntry("denominator", cross("2", ordinals_.at("halves")))}),
            concat({writeTextEntry("numerator",
                                   alternatives({cross("1", numbers_.at("1 joined")), notOne})),
                    over(), writeTextEntry("denominator", alternatives(denominators))}),
        }));
  }

  // "der 3. Mai" der dritte Mai: after "der" the day's ordinal ends in "-e", not in "-en".
  Rule datesAfterDer() const {
    std::vector<Rule> days;
    for (int day = 1; day <= 31; ++day) {
      const auto words = ordinalStem(day) + "e";
      days.push_back(cross(std::to_string(day) + ".", words));
      if (day < 10) days.push_back(cross("0" + std::to_string(day) + ".", words));
    }
    std::vector<Rule> monthNames;
    for (const auto& [number, name] : months_.entries()) monthNames.push_back(accept(name));
    for (const auto& [abbreviation, name] : monthAbbreviations_.entries()) {
      monthNames.push_back(cross(abbreviation, name));
    }
    return concat({oneOf({"der", "Der"}), accept(" "), alternatives(std::move(days)), accept(" "),
                   alternatives(std::move(monthNames)),
                   optionally(concat({accept(" "), germanYear(numbers_)}))});
  }

  // "14" vierzehnte: the ordinal after a ruler's name.
  Rule rulersOrdinal() const {
    std::vector<Rule> ordinals;
    for (int value = 1; value <= 39; ++value) {
      ordinals.push_back(cross(std::to_string(value), ordinalStem(value) + "e"));
    }
    return alternatives(std::move(ordinals));
  }

  std::vector<TokenClass> classes(const Rule& verbalizer) const {
    std::vector<TokenClass> classes;
    classes.push_back(digitTokenClass("cardinal", numerals_.cardinalGroup()));
    classes.push_back(digitTokenClass("decimal", numerals_.decimalGroup()));
    classes.push_back(digitTokenClass(
        "measure", numerals_.percentGroup(cross("%", numbers_.at("percent")), true)));
    classes.push_back(digitTokenClass("fraction", fractionGroup()));
    auto dates = digitTokenClass("date", dateGroup(false));
    dates.verbalizedOrder = writeToken(dateGroup(true));
    classes.push_back(std::move(dates));
    classes.push_back(digitTokenClass("time", timeGroup()));
    classes.push_back(digitTokenClass("money", moneyGroup()));
    classes.push_back(
        spokenDigitTokenClass("date_after_der", datesAfterDer(), kGermanSpokenDatePreference));
    const GermanNumberWords words{numbers_,
                                  currencies_,
                                  number_,
                                  numerals_.quantity(),
                                  compose(writeToken(timeGroup()), verbalizer),
                                  germanYear(numbers_),
                                  rulersOrdinal()};
    for (auto& spoken : germanSpokenClasses(words)) classes.push_back(std::move(spoken));
    classes.push_back(
        digitTokenClass("cardinal", numerals_.digitRunGroup(), kGermanDigitRunPreference));
    classes.push_back(nameClassLeaving(digitCharacter()));
    return classes;
  }

  // Money is said amount, currency, cents: "fünf Euro fünfzig".
  Rule moneyVerbalizer() const {
    std::vector<Rule> forms;
    for (const auto& words : distinctCurrencyWords(currencies_)) {
      forms.push_back(concat(
          {readTextEntry("currency", removing(accept(words))),
           readTextEntry("integer_part", fieldText()), insert(" " + words),
           optionally(concat({insert(" "), readTextEntry("fractional_part", fieldText())}))}));
    }
    return readToken(readGroup("money", alternatives(std::move(forms))));
  }

  Rule verbalizer() const {
    std::vector<Rule> readers = numerals_.verbalizers();
    for (auto& reader : clockTimeVerbalizers(" ")) readers.push_back(std::move(reader));
    for (auto& reader : std::vector<Rule>{
             nameVerbalizer(),
             readFields("fraction", {"numerator", "denominator"}, " "),
             readFields("date", {"day", "month"}, " "),
             readFields("date", {"day", "month", "year"}, " "),
             moneyVerbalizer(),
         }) {
      readers.push_back(std::move(reader));
    }
    return alternatives(std::move(readers));
  }

  WordList numbers_;
  WordList ordinals_;
  WordList months_;
  WordList monthAbbreviations_;
  WordList currencies_;
  Rule cardinal_;
  Rule number_;
  Numerals numerals_;
};

}  // namespace

LanguageRules germanRules() { return GermanGrammar().rules(); }

}  // namespace textnorm::grammars
