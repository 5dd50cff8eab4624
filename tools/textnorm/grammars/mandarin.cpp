#include "tools/textnorm/grammars/mandarin.h"

#include <string>

#include "tools/textnorm/grammars/english_numbers.h"
#include "tools/textnorm/grammars/frame.h"
#include "tools/textnorm/grammars/mandarin_numbers.h"
#include "tools/textnorm/grammars/measures.h"
#include "tools/textnorm/grammars/number_patterns.h"
#include "tools/textnorm/grammars/numeral_classes.h"
#include "tools/textnorm/grammars/roman_numerals.h"
#include "tools/textnorm/grammars/tagged.h"
#include "tools/textnorm/grammars/word_lists.h"

namespace textnorm::grammars {
namespace {

constexpr int kMandarinLargestDigits = 16;
// Numerators up to 99.
constexpr int kMandarinNumeratorDigits = 2;
constexpr int kMandarinLargestDenominatorDigits = 4;
// Where "第2个" could be an ordinal and a name or a name and a counted number, it is the ordinal.
constexpr float kMandarinOrdinalPreference = -0.1f;
// Any class that reads a digit run beats reading it digit by digit.
constexpr float kMandarinDigitRunPreference = 0.5f;
// A bare 2 before a measure word is 两 rather than 二.
constexpr float kMandarinCountedTwoPreference = -0.01f;
// Where "2020-03-04" could be a date or hyphenated digit groups, it is the date.
constexpr float kMandarinDigitGroupsPreference = 0.1f;
// A Roman numeral read as a cardinal beats its letters read as they stand.
constexpr float kMandarinRomanNumeralWeight = 0.5f;
// A mobile number read digit by digit beats the same digits read as one count.
constexpr float kMandarinMobileNumberPreference = -0.1f;
// The largest digit run read digit by digit as a room number: "1201室" 一二零一室.
constexpr int kMandarinRoomNumberDigits = 5;

class MandarinGrammar {
 public:
  MandarinGrammar()
      : numbers_(WordList::read("zh", "numbers")),
        measureWords_(WordList::read("zh", "measure_words")),
        currencies_(WordList::read("zh", "currencies")),
        units_(WordList::read("zh", "units")),
        cardinal_(mandarinCardinal(numbers_)),
        number_(functionalCompact(compose(
            alternatives({accept("0"), plainOrGrouped(",", kMandarinLargestDigits)}), cardinal_))),
        numerals_(numbers_, number_, mandarinDigits(numbers_), ".", "") {}

  LanguageRules rules() const {
    LanguageRules rules;
    rules.code = "zh";
    rules.tokenization = Tokenization::characters;
    rules.verbalizer = verbalizer();
    rules.classes = classes(rules.verbalizer);
    return rules;
  }

 private:
  std::string cardinalWords(int value) const { return wordsOf(cardinal_, std::to_string(value)); }

  // A quantity that counts things: a bare 2 is 两.
  Rule countingQuantity() const {
    return alternatives(
        {weighted(cross("2", numbers_.at("2 counted")), kMandarinCountedTwoPreference),
         numerals_.quantity()});
  }
  // The mark between the ends of a range, "3-5", "3～5", "3~5", "3–5" or "3〜5", said 到 and
  // followed by `before`, what the second end repeats of the first ("3-5%" 百分之三到百分之五).
  Rule rangeMark(const std::string& before = "") const {
    return concat({removing(oneOf({"-", "~", "\uFF5E", "\u2013", "\u301C"})),
                   insert(numbers_.at("to") + before)});
  }
  Rule range(const Rule& end) const {
    return compose(textsExcept(star(utf8Character()), hyphenatedDigitGroups()),
                   concat({end, rangeMark(), end}));
  }
  // Digit groups joined by hyphens with more than two groups or a group of more than three
  // digits, as telephone numbers are written ("138-1234-5678", "010-12345678"): no range.
  static Rule hyphenatedDigitGroups() {
    const auto group = plus(digitCharacter());
    const auto upToThree =
        alternatives({digitCharacter(), concat({digitCharacter(), digitCharacter()}),
                      concat({digitCharacter(), digitCharacter(), digitCharacter()})});
    return textsExcept(concat({group, plus(concat({accept("-"), group}))}),
                       concat({upToThree, accept("-"), upToThree}));
  }
  // Such groups read digit by digit, a pause between them: "138-1234-5678" is
  // 一三八，一二三四，五六七八.
  Rule digitGroupsGroup() const {
    const auto digits = mandarinDigits(numbers_);
    return writeGroup(
        "cardinal",
        writeTextEntry("integer",
                       compose(hyphenatedDigitGroups(),
                               concat({digits, plus(concat({cross("-", "\uFF0C"), digits}))}))));
  }

  // A mobile number, eleven digits from 13 to 19 on with no marks between them, is said digit
  // by digit: "13812345678" 一三八一二三四五六七八. No count of tens of billions is written so.
  Rule mobileNumbers() const {
    std::vector<Rule> digits{accept("1"), byteRange('3', '9')};
    for (int i = 0; i < 9; ++i) digits.push_back(byteRange('0', '9'));
    return compose(concat(std::move(digits)), mandarinDigits(numbers_));
  }

  // "邮编100001" and "邮政编码：100001" read the code digit by digit: 邮编一零零零零一.
  Rule postalCodes() const {
    const auto digit = byteRange('0', '9');
    return concat(
        {oneOf({"邮编", "邮政编码"}), optionally(oneOf({"：", ":", " "})),
         compose(concat({digit, digit, digit, digit, digit, digit}), mandarinDigits(numbers_))});
  }
  // A room's number of three digits or more, digit by digit, as Mandarin says it: "1201室"
  // 一二零一室, "305房间" 三零五房间; a count of rooms ("3室1厅" 三室一厅) stays a count.
  Rule roomNumbers() const {
    const auto digit = byteRange('0', '9');
    std::vector<Rule> lengths;
    for (int digits = 3; digits <= kMandarinRoomNumberDigits; ++digits) {
      std::vector<Rule> run(digits, digit);
      lengths.push_back(concat(std::move(run)));
    }
    return concat({compose(alternatives(std::move(lengths)), mandarinDigits(numbers_)),
                   oneOf({"室", "房间", "号房", "房"})});
  }

  Rule dateGroup() const {
    const auto yearWords = [&] {
      return writeTextEntry("year", concat({compose(concat({byteRange('1', '2'), digitCharacter(),
                                                            digitCharacter(), digitCharacter()}),
                                                    mandarinDigits(numbers_)),
                                            insert(units_.at("year"))}));
    };
    const auto month = [&] {
      return writeTextEntry("month", calendarNumber(cardinal_, 1, 12, units_.at("month")));
    };
    const auto day = [&] {
      return writeTextEntry("day", calendarNumber(cardinal_, 1, 31, units_.at("day")));
    };
    const auto written = [&](const char* unit) { return removing(accept(units_.at(unit))); };
    std::vector<Rule> forms{
        concat({yearWords(), written("year")}),
        concat({yearWords(), written("year"), month(), written("month")}),
        concat({yearWords(), written("year"), month(), written("month"), day(),
                removing(oneOf({units_.at("day"), "号"}))}),
    };
    for (const auto* separator : {"-", "/", "."}) {
      forms.push_back(concat(
          {yearWords(), removing(accept(separator)), month(), removing(accept(separator)), day()}));
    }
    return writeGroup("date", alternatives(std::move(forms)));
  }

  // Minutes or seconds of a clock time, two digits: "05" is 零五分.
  Rule clockPart(const char* key, const char* unit, bool zeroSpoken) const {
    std::vector<Rule> forms;
    for (int value = zeroSpoken ? 0 : 1; value <= 59; ++value) {
      const auto words = (value < 10 && value > 0 ? numbers_.at("0") : std::string()) +
                         cardinalWords(value) + units_.at(unit);
      forms.push_back(cross((value < 10 ? "0" : "") + std::to_string(value), words));
    }
    return writeTextEntry(key, concat({removing(accept(":")), alternatives(std::move(forms))}));
  }

  Rule timeGroup() const {
    std::vector<Rule> hours;
    for (int hour = 0; hour <= 23; ++hour) {
      const auto words =
          (hour == 2 ? numbers_.at("2 counted") : cardinalWords(hour)) + units_.at("hour");
      hours.push_back(cross(std::to_string(hour), words));
      if (hour < 10) hours.push_back(cross("0" + std::to_string(hour), words));
    }
    const auto hour = [&] { return writeTextEntry("hours", alternatives(hours)); };
    return writeGroup("time", alternatives({
                                  concat({hour(), removing(accept(":00"))}),
                                  concat({hour(), clockPart("minutes", "minute", false)}),
                                  concat({hour(), clockPart("minutes", "minute", true),
                                          clockPart("seconds", "second", true)}),
                              }));
  }

  // A class whose digits may also be written full width ("５" as "5"), made minimal over its
  // label pairs: each digit read two ways would otherwise grow the class several times over.
  static TokenClass anyWidthDigitClass(const char* name, const Rule& group,
                                       float preference = 0.0f) {
    const auto anyWidth = star(alternatives(
        {fullWidthDigitToAscii(), charactersExcept(utf8Character(), fullWidthDigit())}));
    return digitTokenClass(name, minimalPairs(compose(anyWidth, group)), preference);
  }
  static Rule fullWidthDigit() { return concat({accept("\xEF\xBC"), byteRange(0x90, 0x99)}); }
  static Rule fullWidthDigitToAscii() {
    std::vector<Rule> digits;
    for (int digit = 0; digit <= 9; ++digit) {
      digits.push_back(cross(std::string{'\xEF', '\xBC', static_cast<char>(0x90 + digit)},
                             std::string(1, static_cast<char>('0' + digit))));
    }
    return alternatives(std::move(digits));
  }

  std::vector<TokenClass> classes(const Rule& verbalizer) const {
    // "10:00-18:00" 十点到十八点.
    const auto spokenTime = compose(writeToken(timeGroup()), verbalizer);
    std::vector<Rule> measureWords;
    for (const auto& entry : measureWords_.entries()) measureWords.push_back(accept(entry.first));
    std::vector<TokenClass> classes;
    classes.push_back(anyWidthDigitClass("cardinal", numerals_.cardinalGroup()));
    classes.push_back(anyWidthDigitClass(
        "cardinal",
        writeGroup("cardinal", writeTextEntry("range", alternatives({range(numerals_.quantity()),
                                                                     range(spokenTime)})))));
    classes.push_back(
        anyWidthDigitClass("cardinal", digitGroupsGroup(), kMandarinDigitGroupsPreference));
    classes.push_back(anyWidthDigitClass("decimal", numerals_.decimalGroup()));
    // "2个" 两个, "3-5天" 三到五天; "5km" 五公里, "30℃" 三十摄氏度, "3-5km" 三到五公里, "10～20kg"
    // 十到二十千克: the unit said once, after the range. One class for measure words and units,
    // so that their quantities and ranges are one copy.
    for (const auto& unit : readMeasureUnits("zh")) {
      measureWords.push_back(cross(unit.written, unit.several));
    }
    classes.push_back(anyWidthDigitClass(
        "measure",
        writeGroup("measure",
                   concat({writeTextEntry("quantity", alternatives({countingQuantity(),
                                                                    range(countingQuantity())})),
                           writeTextEntry("units", alternatives(std::move(measureWords)))}))));
    classes.push_back(anyWidthDigitClass(
        "measure",
        writeGroup("measure",
                   concat({writeTextEntry("units", insert(numbers_.at("percent"))),
                           writeTextEntry(
                               "quantity",
                               concat({numerals_.quantity(),
                                       optionally(concat({removing(optionally(oneOf({"%", "％"}))),
                                                          rangeMark(numbers_.at("percent")),
                                                          numerals_.quantity()}))})),
                           removing(oneOf({"%", "％"}))}))));
    classes.push_back(
        anyWidthDigitClass("ordinal", numerals_.ordinalGroup(), kMandarinOrdinalPreference));
    auto fractions = anyWidthDigitClass(
        "fraction",
        numerals_.fractionGroup(kMandarinNumeratorDigits, kMandarinLargestDenominatorDigits));
    fractions.verbalizedOrder = writeToken(numerals_.denominatorFirstFractionGroup(
        kMandarinNumeratorDigits, kMandarinLargestDenominatorDigits));
    classes.push_back(std::move(fractions));
    classes.push_back(anyWidthDigitClass("date", dateGroup()));
    classes.push_back(anyWidthDigitClass("time", timeGroup()));
    auto money = anyWidthDigitClass("money", signFirstMoneyGroup(currencies_, countingQuantity()));
    money.verbalizedOrder = writeToken(amountFirstMoneyGroup(currencies_, countingQuantity()));
    classes.push_back(std::move(money));
    classes.push_back(spokenDigitTokenClass("postal_code", postalCodes()));
    classes.push_back(spokenDigitTokenClass("room", roomNumbers()));
    classes.push_back(
        spokenDigitTokenClass("telephone", mobileNumbers(), kMandarinMobileNumberPreference));
    std::vector<std::string> counters;
    for (const auto& entry : readWordList("zh", "roman_counters", 1)) counters.push_back(entry[0]);
    classes.push_back(
        {"roman", weighted(writeSpokenToken(minimalPairs(romanNumeralsAmidCharacters(
                               {cardinal_, numbers_.at("ordinal"), std::move(counters)}))),
                           kMandarinRomanNumeralWeight)});
    classes.push_back(
        anyWidthDigitClass("cardinal", numerals_.digitRunGroup(), kMandarinDigitRunPreference));
    classes.push_back(
        characterNameClassLeaving(alternatives({digitCharacter(), fullWidthDigit()})));
    return classes;
  }

  Rule verbalizer() const {
    std::vector<Rule> readers = numerals_.verbalizers();
    for (auto& reader : clockTimeVerbalizers("")) readers.push_back(std::move(reader));
    for (auto& reader : std::vector<Rule>{
             nameVerbalizer(),
             readFields("cardinal", {"range"}, ""),
             readFields("measure", {"units", "quantity"}, ""),
             readFields("ordinal", {"integer"}, ""),
             readFields("fraction", {"denominator", "numerator"}, numbers_.at("over")),
             readFields("date", {"year"}, ""),
             readFields("date", {"year", "month"}, ""),
             readFields("date", {"year", "month", "day"}, ""),
             readFields("money", {"quantity", "currency"}, ""),
         }) {
      readers.push_back(std::move(reader));
    }
    return alternatives(std::move(readers));
  }

  WordList numbers_;
  WordList measureWords_;
  WordList currencies_;
  WordList units_;
  Rule cardinal_;
  Rule number_;
  Numerals numerals_;
};

}  // namespace

LanguageRules mandarinRules() { return MandarinGrammar().rules(); }

}  // namespace textnorm::grammars
