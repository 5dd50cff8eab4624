#include "tools/textnorm/grammars/hindi.h"

#include <algorithm>
#include <string>

#include "tools/textnorm/grammars/english_numbers.h"
#include "tools/textnorm/grammars/frame.h"
#include "tools/textnorm/grammars/hindi_numbers.h"
#include "tools/textnorm/grammars/number_patterns.h"
#include "tools/textnorm/grammars/tagged.h"
#include "tools/textnorm/grammars/word_lists.h"

namespace textnorm::grammars {
namespace {

constexpr int kHindiLargestDigits = 16;
// Any class that reads a digit run beats reading it digit by digit.
constexpr float kHindiDigitRunPreference = 0.5f;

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

class HindiGrammar {
 public:
  HindiGrammar()
      : numbers_(WordList::read("hi", "numbers")),
        months_(WordList::read("hi", "months")),
        currencies_(WordList::read("hi", "currencies")),
        units_(WordList::read("hi", "units")),
        cardinal_(hindiCardinal(numbers_)),
        number_(functionalCompact(
            compose(alternatives({accept("0"), plainOrGrouped(",", kHindiLargestDigits),
                                  indianGrouped(kHindiLargestDigits)}),
                    cardinal_))) {}

  LanguageRules rules() const {
    LanguageRules rules;
    rules.code = "hi";
    rules.tokenization = Tokenization::words;
    rules.classes = classes();
    rules.verbalizer = verbalizer();
    rules.postprocessor = bracketSpacing();
    return rules;
  }

 private:
  Rule signedNumber() const {
    return concat({optionally(cross("-", numbers_.at("minus") + " ")), number_});
  }
  Rule fractionalDigits() const { return concat({removing(accept(".")), hindiDigits(numbers_)}); }
  Rule quantity() const {
    return concat({signedNumber(), optionally(concat({insert(" " + numbers_.at("point") + " "),
                                                      fractionalDigits()}))});
  }

  // A class's digits may be written in either script.
  TokenClass hindiDigitClass(const char* name, const Rule& group, float preference = 0.0f) const {
    const auto anyScript = star(alternatives(
        {hindiDigitToAscii(), charactersExcept(utf8Character(), hindiDigitCharacter())}));
    return digitTokenClass(name, compose(anyScript, group), preference);
  }

  Rule dateGroup() const {
    std::vector<Rule> monthNames;
    for (const auto& [number, name] : months_.entries()) {
      monthNames.push_back(cross(number, name));
      if (number.size() == 1) monthNames.push_back(cross("0" + number, name));
    }
    const auto day = [&] { return writeTextEntry("day", calendarNumber(cardinal_, 1, 31, "")); };
    const auto month = [&] { return writeTextEntry("month", alternatives(monthNames)); };
    const auto year = [&] {
      return writeTextEntry("year", compose(concat({byteRange('1', '2'), digitCharacter(),
                                                    digitCharacter(), digitCharacter()}),
                                            cardinal_));
    };
    std::vector<Rule> forms;
    for (const auto* separator : {"/", "-", "."}) {
      forms.push_back(concat(
          {day(), removing(accept(separator)), month(), removing(accept(separator)), year()}));
    }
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
    return writeGroup("time",
                      alternatives({
                          concat({hourWith(units_.at("hour")), removing(accept(":00"))}),
                          concat({hourWith(units_.at("hour with minutes")), removing(accept(":")),
                                  writeTextEntry("minutes", alternatives(std::move(minutes)))}),
                      }));
  }

  std::vector<std::string> currencyWords() const {
    std::vector<std::string> said;
    for (const auto& entry : currencies_.entries()) {
      if (std::find(said.begin(), said.end(), entry.second) == said.end()) {
        said.push_back(entry.second);
      }
    }
    return said;
  }

  Rule moneyGroup() const {
    std::vector<Rule> currencies;
    for (const auto& [sign, words] : currencies_.entries())
      currencies.push_back(cross(sign, words));
    return writeGroup(
        "money",
        concat({writeTextEntry("currency", alternatives(std::move(currencies))),
                optionally(removing(accept(" "))), writeTextEntry("quantity", quantity())}));
  }

  std::vector<TokenClass> classes() const {
    std::vector<TokenClass> classes;
    classes.push_back(hindiDigitClass(
        "cardinal", writeGroup("cardinal", writeTextEntry("integer", signedNumber()))));
    classes.push_back(hindiDigitClass(
        "decimal",
        writeGroup("decimal", concat({writeTextEntry("integer_part", signedNumber()),
                                      writeTextEntry("fractional_part", fractionalDigits())}))));
    classes.push_back(hindiDigitClass(
        "measure",
        writeGroup(
            "measure",
            concat({writeTextEntry("quantity", quantity()), optionally(removing(accept(" "))),
                    writeTextEntry("units", cross("%", numbers_.at("percent")))}))));
    classes.push_back(hindiDigitClass("date", dateGroup()));
    classes.push_back(hindiDigitClass("time", timeGroup()));
    classes.push_back(hindiDigitClass("money", moneyGroup()));
    classes.push_back(hindiDigitClass(
        "cardinal", writeGroup("cardinal", writeTextEntry("integer", hindiDigits(numbers_))),
        kHindiDigitRunPreference));
    classes.push_back(nameClassLeaving(hindiDigitCharacter()));
    return classes;
  }

  Rule verbalizer() const {
    return alternatives({
        nameVerbalizer(),
        readFields("cardinal", {"integer"}, " "),
        readToken(readGroup("decimal", concat({readTextEntry("integer_part", fieldText()),
                                               insert(" " + numbers_.at("point") + " "),
                                               readTextEntry("fractional_part", fieldText())}))),
        readFields("measure", {"quantity", "units"}, " "),
        readFields("date", {"day", "month", "year"}, " "),
        readFields("time", {"hours"}, " "),
        readFields("time", {"hours", "minutes"}, " "),
        amountFirstMoney(currencyWords(), " "),
    });
  }

  WordList numbers_;
  WordList months_;
  WordList currencies_;
  WordList units_;
  Rule cardinal_;
  Rule number_;
};

}  // namespace

LanguageRules hindiRules() { return HindiGrammar().rules(); }

}  // namespace textnorm::grammars
