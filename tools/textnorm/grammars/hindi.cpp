#include "tools/textnorm/grammars/hindi.h"

#include <algorithm>
#include <string>

#include "tools/textnorm/grammars/english_numbers.h"
#include "tools/textnorm/grammars/frame.h"
#include "tools/textnorm/grammars/hindi_numbers.h"
#include "tools/textnorm/grammars/hindi_readings.h"
#include "tools/textnorm/grammars/number_patterns.h"
#include "tools/textnorm/grammars/numeral_classes.h"
#include "tools/textnorm/grammars/tagged.h"
#include "tools/textnorm/grammars/word_lists.h"

namespace textnorm::grammars {
namespace {

constexpr int kHindiLargestDigits = 16;
// Any class that reads a digit run beats reading it digit by digit.
constexpr float kHindiDigitRunPreference = 0.5f;
// The readings spoken as they are read beat the digit classes reading the same text.
constexpr float kHindiSpokenPreference = -0.01f;
// Readings without digits compete with name tokens: below a name's weight.
constexpr float kHindiWordsWeight = 0.5f;

// Digits grouped the Indian way: "1,23,45,678" (pairs, then the last three).
Rule indianGrouped(int maxDigits) {
  const auto pair = [] {
    return concat({removing(accept(",")), digitCharacter(), digitCharacter()});
  };
  const auto lastThree =
      concat({removing(accept(",")), digitCharacter(), digitCharacter(), digitCharacter()});
  std::vector<Rule> forms;
  for (int pairs = 0; 3 + 2 * pairs + 1 <= maxDigits; ++pairs) {
    const int leading = std::min(2, maxDigits - 3 - 2 * pairs);
    std::vector<Rule> parts{digitsWithoutLeadingZero(leading)};
    for (int i = 0; i < pairs; ++i) parts.push_back(pair());
    parts.push_back(lastThree);
    forms.push_back(concat(std::move(parts)));
  }
  return alternatives(std::move(forms));
}

// A currency written before its amount: its sign, and the words of its unit and its hundredth,
// for one and for more.
struct HindiCurrency {
  std::string sign, one, more, hundredthOne, hundredthMore;
};

std::vector<HindiCurrency> hindiCurrencies() {
  std::vector<HindiCurrency> currencies;
  for (const auto& entry : readWordList("hi", "currencies", 5)) {
    currencies.push_back({entry[0], entry[1], entry[2], entry[3], entry[4]});
  }
  return currencies;
}

class HindiGrammar {
 public:
  HindiGrammar()
      : numbers_(WordList::read("hi", "numbers")),
        months_(WordList::read("hi", "months")),
        currencies_(hindiCurrencies()),
        units_(WordList::read("hi", "units")),
        cardinal_(hindiCardinal(numbers_)),
        number_(functionalCompact(
            compose(alternatives({accept("0"), plainOrGrouped(",", kHindiLargestDigits),
                                  indianGrouped(kHindiLargestDigits)}),
                    cardinal_))),
        numerals_(numbers_, number_, hindiDigits(numbers_), ".", " ") {}

  LanguageRules rules() const {
    LanguageRules rules;
    rules.code = "hi";
    rules.tokenization = Tokenization::words;
    rules.verbalizer = verbalizer();
    rules.classes = classes(rules.verbalizer);
    rules.digits = hindiDigitCharacter();
    rules.postprocessor = bracketSpacing();
    return rules;
  }

 private:
  // A class's digits may be written in either script.
  static Rule anyScript() {
    return star(alternatives(
        {hindiDigitToAscii(), charactersExcept(utf8Character(), hindiDigitCharacter())}));
  }

  TokenClass hindiDigitClass(const char* name, const Rule& group, float preference = 0.0f) const {
    return digitTokenClass(name, compose(anyScript(), group), preference);
  }

  // Day, month and year with "/", "-" or "."; and "2020-03-04", read year first and said day
  // first like the others (the driver's search of the entries' orders finds the verbalizer's;
  // `asVerbalized` writes that order).
  Rule dateGroup(bool asVerbalized) const {
    std::vector<Rule> monthNames;
    for (const auto& [number, name] : months_.entries()) {
      monthNames.push_back(cross(number, name));
      if (number.size() == 1) monthNames.push_back(cross("0" + number, name));
    }
    const auto day = [&] { return writeTextEntry("day", calendarNumber(cardinal_, 1, 31, "")); };
    const auto month = [&] { return writeTextEntry("month", alternatives(monthNames)); };
    // "1990" उन्नीस सौ नब्बे, as a year is said; "2020" दो हज़ार बीस.
    const HindiNumberWords words{numbers_, cardinal_, numerals_.quantity(), Rule(), {}};
    const auto year = [&] {
      return writeTextEntry(
          "year",
          alternatives(
              {hindiYearInHundreds(words),
               compose(alternatives({concat({accept("2"), digitCharacter(), digitCharacter(),
                                             digitCharacter()}),
                                     concat({accept("10"), digitCharacter(), digitCharacter()})}),
                       cardinal_)}));
    };
    std::vector<Rule> forms;
    for (const auto* separator : {"/", "-", "."}) {
      forms.push_back(concat(
          {day(), removing(accept(separator)), month(), removing(accept(separator)), year()}));
    }
    const auto dash = [] { return removing(accept("-")); };
    forms.push_back(asVerbalized ? concat({day(), dash(), month(), dash(), year()})
                                 : concat({year(), dash(), month(), dash(), day()}));
    return writeGroup("date", alternatives(std::move(forms)));
  }

  Rule timeGroup() const {
    const auto hourWith = [&](const std::string& unit) {
      return writeTextEntry("hours",
                            concat({calendarNumber(cardinal_, 0, 24, ""), insert(" " + unit)}));
    };
    std::vector<Rule> minutes;
    for (int minute = 1; minute <= 59; ++minute) {
      minutes.push_back(
          cross((minute < 10 ? "0" : "") + std::to_string(minute),
                wordsOf(cardinal_, std::to_string(minute)) + " " + units_.at("minute")));
    }
    // "7:00 बजे" is said सात बजे, once.
    const auto oClock = optionally(removing(accept(" " + units_.at("hour"))));
    return writeGroup(
        "time", alternatives({
                    concat({hourWith(units_.at("hour")), removing(accept(":00")), oClock}),
                    concat({hourWith(units_.at("hour with minutes")), removing(accept(":")),
                            writeTextEntry("minutes", alternatives(std::move(minutes))), oClock}),
                }));
  }

  // "₹5" पाँच रुपये, "₹1" एक रुपया, "₹5.50" पाँच रुपये पचास पैसे, "₹0.50" पचास पैसे: two digits
  // after the point are the hundredths, any other number of them a decimal amount ("$2.5" दो
  // दशमलव पाँच डॉलर). The verbalizer says the hundredth's name from the currency's.
  Rule moneyGroup() const {
    std::vector<Rule> ones;
    std::vector<Rule> mores;
    for (const auto& currency : currencies_) {
      ones.push_back(cross(currency.sign, currency.one));
      mores.push_back(cross(currency.sign, currency.more));
    }
    const auto currency = [](std::vector<Rule> signs) {
      return concat({writeTextEntry("currency_maj", alternatives(std::move(signs))),
                     optionally(removing(accept(" ")))});
    };
    const auto one = writeTextEntry("integer_part", cross("1", numbers_.at("1")));
    const auto wholeExcept = [&](Rule excluded) {
      return writeTextEntry(
          "integer_part",
          compose(textsExcept(plus(alternatives({digitCharacter(), accept(",")})), excluded),
                  numerals_.signedNumber()));
    };
    const auto otherDecimals = concat(
        {removing(accept(".")),
         compose(textsExcept(plus(digitCharacter()), concat({digitCharacter(), digitCharacter()})),
                 hindiDigits(numbers_))});
    const auto decimalAmount = writeTextEntry(
        "integer_part", concat({numerals_.signedNumber(), insert(" " + numbers_.at("point") + " "),
                                otherDecimals}));
    const auto hundredths = writeTextEntry(
        "fractional_part",
        concat({removing(accept(".")),
                compose(textsExcept(concat({digitCharacter(), digitCharacter()}), accept("00")),
                        concat({optionally(removing(accept("0"))), cardinal_}))}));
    const auto noHundredths = optionally(removing(oneOf({".0", ".00"})));
    return writeGroup(
        "money",
        alternatives({
            concat({currency(ones), one, noHundredths}),
            concat({currency(ones), one, hundredths}),
            concat({currency(mores),
                    alternatives({concat({wholeExcept(accept("1")), noHundredths}),
                                  concat({wholeExcept(oneOf({"0", "1"})), hundredths}),
                                  decimalAmount, concat({removing(accept("0")), hundredths})})}),
        }));
  }

  std::vector<TokenClass> classes(const Rule& verbalizer) const {
    std::vector<TokenClass> classes;
    classes.push_back(hindiDigitClass("cardinal", numerals_.cardinalGroup()));
    classes.push_back(hindiDigitClass("decimal", numerals_.decimalGroup()));
    classes.push_back(hindiDigitClass(
        "measure", numerals_.percentGroup(cross("%", numbers_.at("percent")), true)));
    // "3/4" तीन बटा चार.
    classes.push_back(hindiDigitClass("fraction", numerals_.fractionGroup(3, 4)));
    auto dates = hindiDigitClass("date", dateGroup(false));
    dates.verbalizedOrder = writeToken(dateGroup(true));
    classes.push_back(std::move(dates));
    classes.push_back(hindiDigitClass("time", timeGroup()));
    classes.push_back(hindiDigitClass("money", moneyGroup()));
    std::vector<std::pair<std::string, std::string>> currencies;
    for (const auto& currency : currencies_) currencies.emplace_back(currency.sign, currency.more);
    const HindiNumberWords words{numbers_, cardinal_, numerals_.quantity(),
                                 compose(writeToken(timeGroup()), verbalizer), currencies};
    for (auto& [name, reading] : hindiDigitReadings(words)) {
      classes.push_back(spokenDigitTokenClass(name.c_str(), compose(anyScript(), reading),
                                              kHindiSpokenPreference));
    }
    for (auto& [name, reading] : hindiWordReadings(words)) {
      classes.push_back(
          {name, weighted(writeSpokenToken(minimalPairs(std::move(reading))), kHindiWordsWeight)});
    }
    classes.push_back(
        hindiDigitClass("cardinal", numerals_.digitRunGroup(), kHindiDigitRunPreference));
    classes.push_back(nameClassLeaving(hindiDigitCharacter()));
    return classes;
  }

  // The amount, then the unit as the classifier wrote it, then the hundredths and their name.
  Rule moneyVerbalizer() const {
    std::vector<Rule> forms;
    for (const auto& currency : currencies_) {
      const auto hundredths = readTextEntry(
          "fractional_part",
          alternatives({concat({accept(numbers_.at("1")), insert(" " + currency.hundredthOne)}),
                        concat({textsExcept(fieldText(), accept(numbers_.at("1"))),
                                insert(" " + currency.hundredthMore)})}));
      for (const auto& unit : {currency.one, currency.more}) {
        forms.push_back(concat(
            {readTextEntry("currency_maj", removing(accept(unit))),
             alternatives({concat({readTextEntry("integer_part", fieldText()), insert(" " + unit),
                                   optionally(concat({insert(" "), hundredths}))}),
                           hundredths})}));
      }
    }
    return readToken(readGroup("money", alternatives(std::move(forms))));
  }

  Rule verbalizer() const {
    std::vector<Rule> readers = numerals_.verbalizers();
    for (auto& reader : clockTimeVerbalizers(" ")) readers.push_back(std::move(reader));
    for (auto& reader : std::vector<Rule>{
             nameVerbalizer(),
             readFields("date", {"day", "month", "year"}, " "),
             readToken(readGroup("fraction", concat({readTextEntry("numerator", fieldText()),
                                                     insert(" " + numbers_.at("over") + " "),
                                                     readTextEntry("denominator", fieldText())}))),
             moneyVerbalizer(),
         }) {
      readers.push_back(std::move(reader));
    }
    return alternatives(std::move(readers));
  }

  WordList numbers_;
  WordList months_;
  std::vector<HindiCurrency> currencies_;
  WordList units_;
  Rule cardinal_;
  Rule number_;
  Numerals numerals_;
};

}  // namespace

LanguageRules hindiRules() { return HindiGrammar().rules(); }

}  // namespace textnorm::grammars
