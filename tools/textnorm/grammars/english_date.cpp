#include "tools/textnorm/grammars/english_date.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "tools/textnorm/grammars/english_numbers.h"
#include "tools/textnorm/grammars/tagged.h"

namespace textnorm::grammars {
namespace {

constexpr std::array<std::string_view, 12> kEnglishMonthNames = {
    "january", "february", "march",     "april",   "may",      "june",
    "july",    "august",   "september", "october", "november", "december"};

std::string englishCapitalized(std::string_view word) {
  std::string text(word);
  text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// A month's name in full (capitalized or not) or abbreviated ("Jan", "Jan.", "Sept"). "may" and
// "march" in small letters are the verbs ("soldiers march 10 miles"): only their capitalized names
// are months.
Rule englishMonthName() {
  std::vector<Rule> months;
  for (const auto month : kEnglishMonthNames) {
    std::vector<Rule> written = {accept(englishCapitalized(month))};
    if (month != "may" && month != "march") written.push_back(accept(month));
    if (month.size() > 3) {
      const auto abbreviation = englishCapitalized(month.substr(0, 3));
      written.push_back(concat({accept(abbreviation), optionally(accept("."))}));
    }
    if (month == "september") written.push_back(concat({accept("Sept"), optionally(accept("."))}));
    months.push_back(concat({removing(alternatives(std::move(written))), insert(month)}));
  }
  return writeTextEntry("month", alternatives(std::move(months)));
}

Rule englishMonthNumber() {
  std::vector<Rule> months;
  for (int month = 1; month <= 12; ++month) {
    const auto digits = std::to_string(month);
    const auto written =
        month < 10 ? alternatives({accept(digits), accept("0" + digits)}) : accept(digits);
    months.push_back(concat({removing(written), insert(kEnglishMonthNames[month - 1])}));
  }
  return writeTextEntry("month", alternatives(std::move(months)));
}

// The values `first` to `last` in digits, those below ten also with a leading zero when
// `padded`.
Rule englishDateDigits(int first, int last, bool padded) {
  std::vector<std::string> texts;
  for (int value = first; value <= last; ++value) {
    texts.push_back(std::to_string(value));
    if (padded && value < 10) texts.push_back("0" + std::to_string(value));
  }
  std::vector<Rule> rules;
  for (const auto& text : texts) rules.push_back(accept(text));
  return alternatives(std::move(rules));
}

// A day's number read as an ordinal: "4" and "04" are "fourth".
Rule englishNumericDay(int first, int last) {
  return writeTextEntry("day", compose(englishNumberIn(first, last), englishOrdinalOfWords()));
}

// Also with the ordinal's suffix: "4th". Where a comma follows, it is kept after the day's words
// ("March 4, 2020" is "march fourth, twenty twenty"), as the English rule classes keep it.
Rule englishDay(int first, int last, bool comma = false) {
  const auto suffixed =
      compose(concat({englishDateDigits(first, last, false), oneOf({"st", "nd", "rd", "th"})}),
              englishOrdinal());
  const auto numeric = compose(englishNumberIn(first, last), englishOrdinalOfWords());
  const auto commaKept = comma ? cross(",", ",") : accept({});
  return writeTextEntry("day", concat({alternatives({numeric, suffixed}), commaKept}));
}

Rule englishYearEntry(Rule words) { return writeTextEntry("year", std::move(words)); }

Rule englishFixedOrder(std::vector<Rule> entries) {
  entries.push_back(writeFixedOrderMarker());
  return concat(std::move(entries));
}

// The same separator twice: "2020-03-04", "3/4/2020", "15.01.2024". The year stays outside the
// alternatives, so that the grammar holds one copy of it.
Rule englishSeparated(const std::function<Rule(const Rule& mark)>& fields) {
  std::vector<Rule> forms;
  for (const char* separator : {"-", "/", "."})
    forms.push_back(fields(removing(accept(separator))));
  return alternatives(std::move(forms));
}

// The year, month and day of "2020-03-04" as written, for the verbalizer to say month first.
Rule englishIsoDateEntries(bool asVerbalized) {
  const auto digit = [] { return byteRange('0', '9'); };
  const auto year =
      writeTextEntry("year", concat({byteRange('1', '9'), digit(), digit(), digit()}));
  const auto month = writeTextEntry("month", englishDateDigits(1, 12, true));
  const auto day = writeTextEntry("day", englishDateDigits(1, 31, true));
  if (asVerbalized) {
    return englishSeparated([&](const Rule& mark) {
      return concat({month, mark, day, mark, year});
    });
  }
  return englishSeparated([&](const Rule& mark) { return concat({year, mark, month, mark, day}); });
}

// "3/4/2020" is March the fourth; "15/01/2024", whose first number is no month, the fifteenth
// of January.
Rule englishDayMonthYearDates() {
  const auto monthFirst = englishSeparated([](const Rule& mark) {
    return concat({englishMonthNumber(), mark, englishNumericDay(1, 31), mark});
  });
  const auto dayFirst = englishSeparated([](const Rule& mark) {
    return concat({englishNumericDay(13, 31), mark, englishMonthNumber(), mark});
  });
  return englishFixedOrder({alternatives({monthFirst, dayFirst}),
                            englishYearEntry(alternatives({englishYear(), englishShortYear()}))});
}

// "March 4", "March 4th, 2020", "4 March 2020", "the 4th of March" is not one.
Rule englishTextualDates() {
  const auto space = [] { return removing(accept(" ")); };
  const auto optionalYear = [&] {
    return optionally(concat({space(), englishYearEntry(englishYear())}));
  };
  return alternatives({
      englishFixedOrder({englishMonthName(), space(), englishDay(1, 31), optionalYear()}),
      englishFixedOrder({englishMonthName(), space(), englishDay(1, 31, true), space(),
                         englishYearEntry(englishYear())}),
      englishFixedOrder({optionally(removing(accept("the "))), englishDay(1, 31), space(),
                         englishMonthName(), optionalYear()}),
  });
}

}  // namespace

Rule englishDateGroup() {
  return writeGroup("date", alternatives({englishDayMonthYearDates(), englishTextualDates()}));
}

Rule englishIsoDateGroup(bool asVerbalized) {
  return writeGroup("date", englishIsoDateEntries(asVerbalized));
}

Rule englishIsoDateReader() {
  const auto month = [] {
    std::vector<Rule> names;
    for (int month = 1; month <= 12; ++month) {
      const auto digits = std::to_string(month);
      const auto written = month < 10 ? oneOf({digits, "0" + digits}) : accept(digits);
      names.push_back(concat({removing(written), insert(kEnglishMonthNames[month - 1])}));
    }
    return alternatives(std::move(names));
  };
  return readGroup(
      "date",
      concat({readTextEntry("month", month()), insert(" "),
              readTextEntry("day", compose(englishNumberIn(1, 31), englishOrdinalOfWords())),
              insert(" "), readTextEntry("year", englishYear())}));
}

Rule englishDateReader() {
  const auto words = [](const char* key) { return readTextEntry(key, englishSpokenWords()); };
  const auto spacedYear = [&] { return optionally(concat({insert(" "), words("year")})); };
  const auto dayAndComma = readTextEntry("day", concat({englishSpokenWords(), accept(",")}));
  return readGroup("date", alternatives({
                               concat({words("month"), insert(" "), words("day"), spacedYear(),
                                       optionally(readFixedOrderMarker())}),
                               concat({words("month"), insert(" "), dayAndComma, insert(" "),
                                       words("year"), readFixedOrderMarker()}),
                               concat({insert("the "), words("day"), insert(" of "), words("month"),
                                       spacedYear(), readFixedOrderMarker()}),
                           }));
}

}  // namespace textnorm::grammars
