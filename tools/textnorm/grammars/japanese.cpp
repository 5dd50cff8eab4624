#include "tools/textnorm/grammars/japanese.h"

#include <algorithm>
#include <string>

#include "tools/textnorm/grammars/english_numbers.h"
#include "tools/textnorm/grammars/frame.h"
#include "tools/textnorm/grammars/japanese_numbers.h"
#include "tools/textnorm/grammars/number_patterns.h"
#include "tools/textnorm/grammars/tagged.h"
#include "tools/textnorm/grammars/word_lists.h"

namespace textnorm::grammars {
namespace {

constexpr int kJapaneseLargestDigits = 16;
constexpr int kJapaneseLargestNumerator = 99;
// "第3" is an ordinal, not a name and a number.
constexpr float kJapaneseOrdinalPreference = -0.1f;
// Any class that reads a digit run beats reading it digit by digit.
constexpr float kJapaneseDigitRunPreference = 0.5f;

class JapaneseGrammar {
 public:
  JapaneseGrammar()
      : numbers_(WordList::read("ja", "numbers")),
        currencies_(WordList::read("ja", "currencies")),
        units_(WordList::read("ja", "units")),
        cardinal_(japaneseCardinal(numbers_)),
        number_(functionalCompact(compose(
            alternatives({accept("0"), plainOrGrouped(",", kJapaneseLargestDigits)}), cardinal_))) {
  }

  LanguageRules rules() const {
    LanguageRules rules;
    rules.code = "ja";
    rules.tokenization = Tokenization::characters;
    rules.classes = classes();
    rules.verbalizer = verbalizer();
    return rules;
  }

 private:
  Rule signedNumber() const {
    return concat({optionally(cross("-", numbers_.at("minus"))), number_});
  }
  Rule fractionalDigits() const {
    return concat({removing(accept(".")), japaneseDigits(numbers_)});
  }
  // A signed number, or one with decimals: "-3.5" is マイナス三点五.
  Rule quantity() const {
    return concat(
        {signedNumber(), optionally(concat({insert(numbers_.at("point")), fractionalDigits()}))});
  }

  Rule dateGroup() const {
    const auto year = [&] {
      return writeTextEntry("year", concat({compose(concat({byteRange('1', '2'), digitCharacter(),
                                                            digitCharacter(), digitCharacter()}),
                                                    cardinal_),
                                            insert(units_.at("year"))}));
    };
    const auto month = [&] {
      return writeTextEntry("month", calendarNumber(cardinal_, 1, 12, units_.at("month")));
    };
    const auto day = [&] {
      return writeTextEntry("day", calendarNumber(cardinal_, 1, 31, units_.at("day")));
    };
    std::vector<Rule> forms;
    for (const auto* separator : {"-", "/", "."}) {
      forms.push_back(concat(
          {year(), removing(accept(separator)), month(), removing(accept(separator)), day()}));
    }
    return writeGroup("date", alternatives(std::move(forms)));
  }

  // Minutes or seconds of a clock time, two digits: "05" is 五分.
  Rule clockPart(const char* key, const char* unit, bool zeroSpoken) const {
    return writeTextEntry(
        key, concat({removing(accept(":")),
                     alternatives(
                         {zeroSpoken ? cross("00", numbers_.at("0") + units_.at(unit))
                                     : removing(accept("00")),
                          compose(alternatives({concat({accept("0"), byteRange('1', '9')}),
                                                concat({byteRange('1', '5'), digitCharacter()})}),
                                  calendarNumber(cardinal_, 1, 59, units_.at(unit)))})}));
  }

  Rule timeGroup() const {
    const auto hour = [&] {
      return writeTextEntry("hours", calendarNumber(cardinal_, 0, 24, units_.at("hour")));
    };
    return writeGroup("time", alternatives({
                                  concat({hour(), clockPart("minutes", "minute", false)}),
                                  concat({hour(), clockPart("minutes", "minute", true),
                                          clockPart("seconds", "second", true)}),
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
    return writeGroup("money",
                      concat({writeTextEntry("currency", alternatives(std::move(currencies))),
                              writeTextEntry("quantity", quantity())}));
  }

  std::vector<TokenClass> classes() const {
    std::vector<TokenClass> classes;
    classes.push_back(digitTokenClass(
        "cardinal", writeGroup("cardinal", writeTextEntry("integer", signedNumber()))));
    classes.push_back(digitTokenClass(
        "decimal",
        writeGroup("decimal", concat({writeTextEntry("integer_part", signedNumber()),
                                      writeTextEntry("fractional_part", fractionalDigits())}))));
    classes.push_back(digitTokenClass(
        "measure", writeGroup("measure", concat({writeTextEntry("quantity", quantity()),
                                                 writeTextEntry("units", percentSign())}))));
    classes.push_back(digitTokenClass(
        "ordinal",
        writeGroup("ordinal",
                   writeTextEntry("integer", concat({accept(numbers_.at("ordinal")), number_}))),
        kJapaneseOrdinalPreference));
    classes.push_back(digitTokenClass(
        "fraction",
        writeGroup(
            "fraction",
            concat({writeTextEntry("numerator", compose(digitsWithoutLeadingZero(2), cardinal_)),
                    removing(accept("/")),
                    writeTextEntry("denominator",
                                   compose(digitsWithoutLeadingZero(4), cardinal_))}))));
    classes.push_back(digitTokenClass("date", dateGroup()));
    classes.push_back(digitTokenClass("time", timeGroup()));
    classes.push_back(digitTokenClass("money", moneyGroup()));
    classes.push_back(digitTokenClass(
        "cardinal", writeGroup("cardinal", writeTextEntry("integer", japaneseDigits(numbers_))),
        kJapaneseDigitRunPreference));
    classes.push_back(characterNameClassLeaving(digitCharacter()));
    return classes;
  }

  Rule percentSign() const {
    return alternatives({cross("%", numbers_.at("percent")), cross("％", numbers_.at("percent"))});
  }

  Rule verbalizer() const {
    return alternatives({
        nameVerbalizer(),
        readFields("cardinal", {"integer"}, ""),
        readToken(readGroup("decimal", concat({readTextEntry("integer_part", fieldText()),
                                               insert(numbers_.at("point")),
                                               readTextEntry("fractional_part", fieldText())}))),
        readFields("measure", {"quantity", "units"}, ""),
        readFields("ordinal", {"integer"}, ""),
        denominatorFirstFraction(cardinal_, kJapaneseLargestNumerator, numbers_.at("over")),
        readFields("date", {"year", "month", "day"}, ""),
        readFields("time", {"hours"}, ""),
        readFields("time", {"hours", "minutes"}, ""),
        readFields("time", {"hours", "minutes", "seconds"}, ""),
        amountFirstMoney(currencyWords(), ""),
    });
  }

  WordList numbers_;
  WordList currencies_;
  WordList units_;
  Rule cardinal_;
  Rule number_;
};

}  // namespace

LanguageRules japaneseRules() { return JapaneseGrammar().rules(); }

}  // namespace textnorm::grammars
