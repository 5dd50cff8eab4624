#include "tools/textnorm/grammars/japanese.h"

#include <string>

#include "tools/textnorm/grammars/english_numbers.h"
#include "tools/textnorm/grammars/frame.h"
#include "tools/textnorm/grammars/japanese_numbers.h"
#include "tools/textnorm/grammars/measures.h"
#include "tools/textnorm/grammars/number_patterns.h"
#include "tools/textnorm/grammars/numeral_classes.h"
#include "tools/textnorm/grammars/ranges.h"  // readRangeWord
#include "tools/textnorm/grammars/roman_numerals.h"
#include "tools/textnorm/grammars/tagged.h"
#include "tools/textnorm/grammars/telephone_numbers.h"
#include "tools/textnorm/grammars/word_lists.h"

namespace textnorm::grammars {
namespace {

constexpr int kJapaneseLargestDigits = 16;
// Numerators up to 99.
constexpr int kJapaneseNumeratorDigits = 2;
constexpr int kJapaneseLargestDenominatorDigits = 4;
// "第3" is an ordinal, not a name and a number.
constexpr float kJapaneseOrdinalPreference = -0.1f;
// Any class that reads a digit run beats reading it digit by digit.
constexpr float kJapaneseDigitRunPreference = 0.5f;
// Ranges and measures, spoken as they are read, beat the classes reading the same digits; a
// telephone number beats a range ("03-1234-5678" is no range).
constexpr float kJapaneseSpokenPreference = -0.01f;
constexpr float kJapaneseTelephonePreference = -0.02f;
// A postal code or a block address beats both ("100-0001" is no range).
constexpr float kJapaneseAddressPreference = -0.03f;
// A Roman numeral read as a number beats its letters read as they stand; after katakana it
// numbers a title, unless a counter follows it ("エリザベスII世" 二世).
constexpr float kJapaneseRomanNumeralWeight = 0.5f;
constexpr float kJapaneseTitlePreference = 0.01f;
// The largest numeral said in English after a title.
constexpr int kJapaneseLargestTitleNumeral = 20;

class JapaneseGrammar {
 public:
  JapaneseGrammar()
      : numbers_(WordList::read("ja", "numbers")),
        currencies_(WordList::read("ja", "currencies")),
        units_(WordList::read("ja", "units")),
        cardinal_(japaneseCardinal(numbers_)),
        number_(functionalCompact(compose(
            alternatives({accept("0"), plainOrGrouped(",", kJapaneseLargestDigits)}), cardinal_))),
        numerals_(numbers_, number_, japaneseDigits(numbers_), ".", "") {}

  LanguageRules rules() const {
    LanguageRules rules;
    rules.code = "ja";
    rules.tokenization = Tokenization::characters;
    rules.verbalizer = verbalizer();
    rules.classes = classes(rules.verbalizer);
    return rules;
  }

 private:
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

  // The marks between the ends of a range, said から; Japanese text, read character by
  // character, has no silent hyphen (token_boundaries.h) for rangeOf to read.
  static Rule joined(const Rule& first, const Rule& last) {
    return concat({first, removing(oneOf({"-", "~", "\u2013", "\u301C", "\uFF5E"})),
                   insert(readRangeWord("ja")), last});
  }
  // Ends of up to four digits, with or without decimals: "3-5", "1914-1918", "2.5-3.5".
  Rule rangeEnd() const {
    return compose(concat({alternatives({accept("0"), digitsWithoutLeadingZero(4)}),
                           optionally(concat({accept("."), plus(digitCharacter())}))}),
                   numerals_.quantity());
  }

  // "3-5" and "3〜5" 三から五, "10:00-11:00" 十時から十一時, "10-20%" 十から二十パーセント,
  // "5-10km" 五から十キロメートル: never a subtraction.
  Rule ranges(const Rule& spokenTime) const {
    const auto number = rangeEnd();
    const auto percent = percentSign();
    return alternatives({
        joined(number, number),
        joined(spokenTime, spokenTime),
        joined(concat({number, percent}), concat({number, percent})),
        measures(joined(number, number), Rule(), unitsAfterQuantities(), ""),
    });
  }

  // The units of measures.tsv and the percent signs: each said after its quantity ("5km"
  // 五キロメートル, "50%" 五十パーセント), so that one reading of the quantity serves them all.
  std::vector<MeasureUnit> unitsAfterQuantities() const {
    auto units = readMeasureUnits("ja");
    for (const char* sign : {"%", "％"}) {
      units.push_back({sign, numbers_.at("percent"), numbers_.at("percent")});
    }
    return units;
  }

  // "60km/h" 時速六十キロメートル, "50-60km/h" 時速五十から六十キロメートル: a speed says its 時速
  // before the number, and only once where the text writes it ("時速60km/h").
  Rule speeds() const {
    const auto quantity = concat({rangeEnd(), optionally(joined(accept({}), rangeEnd()))});
    std::vector<Rule> forms;
    for (const auto& entry : readWordList("ja", "speeds", 3)) {
      forms.push_back(concat({optionally(removing(accept(entry[1]))), insert(entry[1]), quantity,
                              cross(entry[0], entry[2])}));
    }
    return alternatives(std::move(forms));
  }

  // "03-1234-5678" 零三、一二三四、五六七八: the digits one by one, with no space between them.
  static Rule telephoneNumbersSaid() {
    const auto said = telephoneNumbers(readTelephoneShapes("ja"), readTelephoneWords("ja"));
    return compose(
        said, star(alternatives({cross(" ", ""), charactersExcept(utf8Character(), accept(" "))})));
  }

  // "〒100-0001" 郵便番号一零零の零零零一: the digits one by one, the hyphen said の.
  Rule postalCodes() const {
    const auto digits = [&](int count) {
      return compose(concat(std::vector<Rule>(count, digitCharacter())), japaneseDigits(numbers_));
    };
    return concat({cross("〒", "郵便番号"), digits(3),
                   optionally(cross("-", numbers_.at("address mark"))), digits(4)});
  }
  // Block addresses, "1-2-3" for 1丁目2番3号, as they are said: 一の二の三.
  Rule blockAddresses() const {
    const auto part = compose(digitsWithoutLeadingZero(3), cardinal_);
    const auto mark = cross("-", numbers_.at("address mark"));
    return concat({part, mark, part, mark, part});
  }

  // "第IV章" 第四章, "II世" 二世, "Ⅲ期" 三期.
  Rule romanNumerals() const {
    std::vector<std::string> counters;
    for (const auto& entry : readWordList("ja", "roman_counters", 1)) counters.push_back(entry[0]);
    return romanNumeralsAmidCharacters({cardinal_, numbers_.at("ordinal"), std::move(counters)});
  }
  // After katakana a numeral numbers a film's or a game's title and is said in English:
  // "ファイナルファンタジーVII" ファイナルファンタジーセブン, "ロッキー・IV" ロッキー・フォー.
  static Rule titleNumerals() {
    std::vector<Rule> words;
    for (const auto& entry : readWordList("ja", "title_numbers", 2)) {
      words.push_back(cross(entry[0], entry[1]));
    }
    const auto katakana =
        concat({accept("\xE3"), alternatives({concat({accept("\x82"), byteRange(0xA1, 0xBF)}),
                                              concat({accept("\x83"), byteRange(0x80, 0xBC)})})});
    return concat({katakana, optionally(accept(" ")),
                   compose(romanNumeralAfterNameWithoutSpaces(kJapaneseLargestTitleNumeral),
                           alternatives(std::move(words)))});
  }

  std::vector<TokenClass> classes(const Rule& verbalizer) const {
    std::vector<TokenClass> classes;
    classes.push_back(digitTokenClass("cardinal", numerals_.cardinalGroup()));
    classes.push_back(digitTokenClass("decimal", numerals_.decimalGroup()));
    classes.push_back(
        digitTokenClass("ordinal", numerals_.ordinalGroup(), kJapaneseOrdinalPreference));
    auto fractions = digitTokenClass(
        "fraction",
        numerals_.fractionGroup(kJapaneseNumeratorDigits, kJapaneseLargestDenominatorDigits));
    fractions.verbalizedOrder = writeToken(numerals_.denominatorFirstFractionGroup(
        kJapaneseNumeratorDigits, kJapaneseLargestDenominatorDigits));
    classes.push_back(std::move(fractions));
    classes.push_back(digitTokenClass("date", dateGroup()));
    classes.push_back(digitTokenClass("time", timeGroup()));
    auto money = digitTokenClass("money", signFirstMoneyGroup(currencies_, numerals_.quantity()));
    money.verbalizedOrder = writeToken(amountFirstMoneyGroup(currencies_, numerals_.quantity()));
    classes.push_back(std::move(money));
    classes.push_back(spokenDigitTokenClass(
        "range", ranges(compose(writeToken(timeGroup()), verbalizer)), kJapaneseSpokenPreference));
    classes.push_back(
        spokenDigitTokenClass("telephone", telephoneNumbersSaid(), kJapaneseTelephonePreference));
    classes.push_back(spokenDigitTokenClass(
        "measure",
        alternatives(
            {measures(numerals_.quantity(), Rule(), unitsAfterQuantities(), ""), speeds()}),
        kJapaneseSpokenPreference));
    classes.push_back(spokenDigitTokenClass(
        "address", alternatives({postalCodes(), blockAddresses()}), kJapaneseAddressPreference));
    classes.push_back(
        {"roman",
         weighted(writeSpokenToken(minimalPairs(alternatives(
                      {romanNumerals(), weighted(titleNumerals(), kJapaneseTitlePreference)}))),
                  kJapaneseRomanNumeralWeight)});
    classes.push_back(
        digitTokenClass("cardinal", numerals_.digitRunGroup(), kJapaneseDigitRunPreference));
    classes.push_back(characterNameClassLeaving(digitCharacter()));
    return classes;
  }

  Rule percentSign() const {
    return alternatives({cross("%", numbers_.at("percent")), cross("％", numbers_.at("percent"))});
  }

  Rule verbalizer() const {
    std::vector<Rule> readers = numerals_.verbalizers();
    for (auto& reader : clockTimeVerbalizers("")) readers.push_back(std::move(reader));
    for (auto& reader : std::vector<Rule>{
             nameVerbalizer(),
             readFields("ordinal", {"integer"}, ""),
             readFields("fraction", {"denominator", "numerator"}, numbers_.at("over")),
             readFields("date", {"year", "month", "day"}, ""),
             readFields("money", {"quantity", "currency"}, ""),
         }) {
      readers.push_back(std::move(reader));
    }
    return alternatives(std::move(readers));
  }

  WordList numbers_;
  WordList currencies_;
  WordList units_;
  Rule cardinal_;
  Rule number_;
  Numerals numerals_;
};

}  // namespace

LanguageRules japaneseRules() { return JapaneseGrammar().rules(); }

}  // namespace textnorm::grammars
