#include "tools/textnorm/grammars/romance_classes.h"

#include <algorithm>
#include <string>
#include <utility>

#include "tools/textnorm/grammars/english_numbers.h"  // optionally
#include "tools/textnorm/grammars/number_patterns.h"
#include "tools/textnorm/grammars/tagged.h"
#include "tools/textnorm/grammars/word_lists.h"

namespace textnorm::grammars {
namespace {

constexpr std::string_view kSingular = "un";

// The spaces written between an amount and a sign after it.
Rule romanceSpace() { return oneOf({" ", "\u00A0", "\u202F"}); }

// Whether `noun` begins with a vowel or a mute h, before which French elides "de": "d'euros".
bool romanceElidedBefore(std::string_view noun) {
  for (std::string_view vowel : {"a", "e", "i", "o", "u", "h", "é", "è", "ê", "â", "î", "ô", "û"}) {
    if (noun.substr(0, vowel.size()) == vowel) return true;
  }
  return false;
}

// `one` after `singular`, `several` after any other words of `spokenWords`, with "de" between
// them after `millions`.
Rule romanceNumberedNoun(const Rule& spokenWords, const Rule& millions, std::string_view singular,
                         const std::string& one, const std::string& several, bool elidesOf) {
  return alternatives({concat({accept(singular), insert(" " + one)}),
                       concat({millions, insert(romanceOf(several, elidesOf) + several)}),
                       concat({textsExcept(spokenWords, alternatives({accept(singular), millions})),
                               insert(" " + several)})});
}

}  // namespace

std::vector<RomanceCurrency> romanceCurrencies(std::string_view language) {
  std::vector<RomanceCurrency> currencies;
  for (const auto& entry : readWordList(language, "currencies", 5)) {
    currencies.push_back({entry[0], entry[1], entry[2], entry[3], entry[4],
                          entry.size() > 5 && entry[5] == "feminine"});
  }
  return currencies;
}

TokenClass romanceNumberClass(const char* name, Rule group, float weight) {
  return {name, weighted(writeToken(minimalPairs(std::move(group))), weight)};
}

TokenClass romanceReorderedClass(const char* name, Rule group, Rule verbalizedGroup) {
  auto tokens = romanceNumberClass(name, std::move(group));
  tokens.verbalizedOrder = writeToken(std::move(verbalizedGroup));
  return tokens;
}

Rule romanceFixedOrder(std::vector<Rule> entries) {
  entries.push_back(writeFixedOrderMarker());
  return concat(std::move(entries));
}

Rule romanceMonthName(std::string_view language) {
  std::vector<Rule> months;
  for (const auto& entry : readWordList(language, "months", 2)) {
    std::vector<Rule> written;
    for (std::size_t field = 1; field < entry.size(); ++field) {
      written.push_back(accept(entry[field]));
      if (entry[field][0] >= 'a' && entry[field][0] <= 'z') {
        auto capital = entry[field];
        capital[0] = static_cast<char>(capital[0] - 'a' + 'A');
        written.push_back(accept(capital));
      }
    }
    months.push_back(concat({removing(alternatives(std::move(written))), insert(entry[1])}));
  }
  return writeTextEntry("month", alternatives(std::move(months)));
}

Rule romanceMonthNumber(std::string_view language) {
  std::vector<Rule> months;
  for (const auto& entry : readWordList(language, "months", 2)) {
    const auto digits = std::to_string(std::stoi(entry[0]));
    const auto written = digits.size() == 1 ? oneOf({digits, "0" + digits}) : accept(digits);
    months.push_back(concat({removing(written), insert(entry[1])}));
  }
  return writeTextEntry("month", alternatives(std::move(months)));
}

Rule romanceDecimalEntries(const Rule& signedCardinal, const Rule& digits) {
  return concat({writeTextEntry("integer_part", signedCardinal),
                 writeTextEntry("fractional_part", concat({removing(accept(",")), digits}))});
}

Rule romanceNumberGroup(std::string_view group, Rule entries, std::string_view percent) {
  return writeGroup(group,
                    concat({std::move(entries),
                            optionally(concat({optionally(removing(romanceSpace())),
                                               writeTextEntry("units", cross("%", percent))}))}));
}

Rule romanceReadNumberGroup(std::string_view group, Rule entries, const Rule& spokenWords) {
  return readGroup(
      group, concat({std::move(entries),
                     optionally(concat({insert(" "), readTextEntry("units", spokenWords)}))}));
}

Rule romanceMoneyGroup(std::string_view language, const Rule& count, const Rule& otherWholes,
                       bool asVerbalized) {
  const auto digit = digitCharacter();
  const auto digitsAndGroups = plus(alternatives({digit, romanceSpace(), accept(".")}));
  // ",5" is fifty hundredths, ",05" five; ",00" none.
  const auto hundredths = writeTextEntry(
      "fractional_part",
      concat({removing(accept(",")),
              compose(alternatives({concat({byteRange('1', '9'), insert("0")}),
                                    textsExcept(concat({digit, digit}), accept("00"))}),
                      concat({optionally(removing(accept("0"))), count}))}));
  const auto noHundredths = optionally(removing(oneOf({",0", ",00"})));
  // Before hundredths, no zero: "0,50 €" is "cinquante centimes".
  std::vector<Rule> amounts = {
      concat({writeTextEntry("integer_part", compose(accept("0"), count)), noHundredths}),
      concat({removing(accept("0")), hundredths}),
      concat({writeTextEntry("integer_part",
                             compose(textsExcept(digitsAndGroups, accept("0")), count)),
              alternatives({noHundredths, hundredths})}),
  };
  if (otherWholes.Start() != ::fst::kNoStateId) {
    amounts.push_back(writeTextEntry("integer_part", otherWholes));
  }
  const auto amount = alternatives(std::move(amounts));
  // The count is written as before a masculine unit; the verbalizer makes it feminine where the
  // unit is, so that one reading of the amount serves every currency.
  std::vector<Rule> signs;
  std::vector<Rule> codes;
  for (const auto& currency : romanceCurrencies(language)) {
    (currency.isCode() ? codes : signs).push_back(cross(currency.sign, currency.units));
  }
  const auto currency = [&] {
    return writeTextEntry("currency_maj", alternatives({alternatives(signs), alternatives(codes)}));
  };
  // "CHF 15": a code may stand apart from the amount after it.
  const auto signFirst =
      concat({alternatives({writeTextEntry("currency_maj", alternatives(signs)),
                            concat({writeTextEntry("currency_maj", alternatives(codes)),
                                    optionally(removing(romanceSpace()))})}),
              amount});
  if (asVerbalized) return writeGroup("money", signFirst);
  return writeGroup(
      "money", alternatives({signFirst,
                             concat({amount, optionally(removing(romanceSpace())), currency()})}));
}

Rule romanceMoneyVerbalizer(std::string_view language, const Rule& spokenWords,
                            std::string_view beforeHundredths, bool elidesOf,
                            const Rule& feminineWords, std::string_view feminineOne) {
  const auto millions = romanceWordsEndingInMillions(language, spokenWords);
  std::vector<Rule> forms;
  std::vector<std::string> said;
  for (const auto& currency : romanceCurrencies(language)) {
    // A sign and a code of one currency write the same entry.
    if (std::find(said.begin(), said.end(), currency.units) != said.end()) continue;
    said.push_back(currency.units);
    // Hundredths are fewer than a hundred: no "de" before their name.
    const auto hundredths =
        readTextEntry("fractional_part",
                      alternatives({concat({accept(kSingular), insert(" " + currency.hundredth)}),
                                    concat({textsExcept(spokenWords, accept(kSingular)),
                                            insert(" " + currency.hundredths)})}));
    const auto numbered = [&](std::string_view singular) {
      return romanceNumberedNoun(spokenWords, millions, singular, currency.unit, currency.units,
                                 elidesOf);
    };
    const auto whole = readTextEntry(
        "integer_part",
        currency.feminine ? compose(feminineWords, numbered(feminineOne)) : numbered(kSingular));
    forms.push_back(concat(
        {readTextEntry("currency_maj", removing(accept(currency.units))),
         alternatives({concat({whole, optionally(concat({insert(beforeHundredths), hundredths}))}),
                       hundredths})}));
  }
  return readToken(readGroup("money", alternatives(std::move(forms))));
}

std::string romanceOf(std::string_view noun, bool elidesOf) {
  return elidesOf && romanceElidedBefore(noun) ? " d'" : " de ";
}

Rule romanceWordsEndingInMillions(std::string_view language, const Rule& spokenWords) {
  std::vector<std::string> scales;
  for (const auto& entry : readWordList(language, "scales", 3)) {
    if (std::stoi(entry[0]) < 6) continue;
    scales.push_back(entry[1]);
    scales.push_back(entry[2]);
  }
  return compose(spokenWords,
                 concat({optionally(concat({plus(utf8Character()), accept(" ")})),
                         oneOf(std::vector<std::string_view>(scales.begin(), scales.end()))}));
}

}  // namespace textnorm::grammars
