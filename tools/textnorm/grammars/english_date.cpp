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

std::string capitalized(std::string_view word) {
  std::string text(word);
  text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// A month's name in full (capitalized or not) or abbreviated ("Jan", "Jan.", "Sept").
Rule monthName() {
  std::vector<Rule> months;
  for (const auto month : kEnglishMonthNames) {
    std::vector<Rule> written = {accept(month), accept(capitalized(month))};
    if (month.size() > 3) {
      const auto abbreviation = capitalized(month.substr(0, 3));
      written.push_back(concat({accept(abbreviation), optionally(accept("."))}));
    }
    if (month == "september") written.push_back(concat({accept("Sept"), optionally(accept("."))}));
    months.push_back(concat({removing(alternatives(std::move(written))), insert(month)}));
  }
  return writeTextEntry("month", alternatives(std::move(months)));
}

Rule monthNumber() {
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
Rule dateDigits(int first, int last, bool padded) {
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
Rule numericDay(int first, int last) {
  return writeTextEntry("day", compose(englishNumberIn(first, last), englishOrdinalOfWords()));
}

// Also with the ordinal's suffix: "4th".
Rule day(int first, int last) {
  const auto suffixed = compose(
      concat({dateDigits(first, last, false), oneOf({"st", "nd", "rd", "th"})}), englishOrdinal());
  return alternatives({numericDay(first, last), writeTextEntry("day", suffixed)});
}

Rule year(Rule words) { return writeTextEntry("year", std::move(words)); }

Rule fixedOrder(std::vector<Rule> entries) {
  entries.push_back(writeFixedOrderMarker());
  return concat(std::move(entries));
}

// The same separator twice: "2020-03-04", "3/4/2020", "15.01.2024". The year stays outside the
// alternatives, so that the grammar holds one copy of it.
Rule separated(const std::function<Rule(const Rule& mark)>& fields) {
  std::vector<Rule> forms;
  for (const char* separator : {"-", "/", "."})
    forms.push_back(fields(removing(accept(separator))));
  return alternatives(std::move(forms));
}

// "2020-03-04": read year first, spoken month first; the driver's search of the entries' orders
// finds the verbalizer's (`asVerbalized` writes that order, from month-first text).
Rule isoDates(bool asVerbalized) {
  if (asVerbalized) {
    return concat({separated([](const Rule& mark) {
                     return concat({monthNumber(), mark, numericDay(1, 31), mark});
                   }),
                   year(englishYear())});
  }
  return concat({year(englishYear()), separated([](const Rule& mark) {
                   return concat({mark, monthNumber(), mark, numericDay(1, 31)});
                 })});
}

// "3/4/2020" is March the fourth; "15/01/2024", whose first number is no month, the fifteenth
// of January.
Rule dayMonthYearDates() {
  const auto monthFirst = separated([](const Rule& mark) {
    return concat({monthNumber(), mark, numericDay(1, 31), mark});
  });
  const auto dayFirst = separated([](const Rule& mark) {
    return concat({numericDay(13, 31), mark, monthNumber(), mark});
  });
  return fixedOrder({alternatives({monthFirst, dayFirst}),
                     year(alternatives({englishYear(), englishShortYear()}))});
}

// "March 4", "March 4th, 2020", "4 March 2020", "the 4th of March" is not one.
Rule textualDates() {
  const auto space = [] { return removing(accept(" ")); };
  const auto optionalYear = [&](bool afterComma) {
    const auto before = afterComma ? removing(oneOf({" ", ", "})) : space();
    return optionally(concat({before, year(englishYear())}));
  };
  return alternatives({
      fixedOrder({monthName(), space(), day(1, 31), optionalYear(true)}),
      fixedOrder({optionally(removing(accept("the "))), day(1, 31), space(), monthName(),
                  optionalYear(false)}),
  });
}

}  // namespace

Rule englishDateGroup(bool asVerbalized) {
  return writeGroup("date",
                    alternatives({isoDates(asVerbalized), dayMonthYearDates(), textualDates()}));
}

Rule englishDateReader() {
  const auto words = [](const char* key) { return readTextEntry(key, englishSpokenWords()); };
  const auto spacedYear = [&] { return optionally(concat({insert(" "), words("year")})); };
  return readGroup("date", alternatives({
                               concat({words("month"), insert(" "), words("day"), spacedYear(),
                                       optionally(readFixedOrderMarker())}),
                               concat({insert("the "), words("day"), insert(" of "), words("month"),
                                       spacedYear(), readFixedOrderMarker()}),
                           }));
}

}  // namespace textnorm::grammars
