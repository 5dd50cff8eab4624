#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/textnorm/grammars/language.h"
#include "tools/textnorm/grammars/rules.h"

namespace textnorm::grammars {

// Pieces the French and Spanish grammars share, read from the language's word lists in
// resources/grammars/<language>/ ("months", "currencies").

// A number read whole beats its pieces, and a digit run any class reads whole is read by it
// rather than digit by digit.
constexpr float kRomanceNumberWeight = 0.5f;
constexpr float kRomanceDigitRunWeight = 0.9f;

// A class whose group is made minimal over its pairs of labels.
TokenClass romanceNumberClass(const char* name, Rule group, float weight = kRomanceNumberWeight);
// The same, where the verbalizer reads the group's entries in the order `verbalizedGroup`
// writes them.
TokenClass romanceReorderedClass(const char* name, Rule group, Rule verbalizedGroup);

// `entries` followed by the marker that keeps them in this order.
Rule romanceFixedOrder(std::vector<Rule> entries);
// The entry "month" of a month's name as the list writes it (also capitalized, as at the start
// of a sentence: "Mars"), or of its number ("3", "03").
Rule romanceMonthName(std::string_view language);
Rule romanceMonthNumber(std::string_view language);

// The entries of "3,14": the whole part by `signedCardinal`, the digits after the comma by
// `digits`.
Rule romanceDecimalEntries(const Rule& signedCardinal, const Rule& digits);
// A cardinal or decimal group of `entries` that may end in the unit "%", said `percent` ("50 %",
// "2,5%"): a percentage within the number's own group holds no second copy of its rule.
Rule romanceNumberGroup(std::string_view group, Rule entries, std::string_view percent);
// Reads such a group, its entries by `entries`, and says the unit after them.
Rule romanceReadNumberGroup(std::string_view group, Rule entries, const Rule& spokenWords);

// A currency of a language's "currencies" list: its sign or code, its unit and the unit's
// plural, its hundredth and the hundredth's plural, and whether the unit is feminine (a sixth
// field "feminine": "livre", "libra"). A code ("CHF") may stand apart from its amount.
struct RomanceCurrency {
  std::string sign, unit, units, hundredth, hundredths;
  bool feminine = false;
  bool isCode() const { return !sign.empty() && sign[0] >= 'A' && sign[0] <= 'Z'; }
};
std::vector<RomanceCurrency> romanceCurrencies(std::string_view language);

// Money with the currency's sign before or after the amount: "5 €", "€5", "5,50 €", "0,50 €",
// "CHF 15". The group holds the currency (by its unit's plural, whichever side its sign is
// written), the whole part read by `count` (digits, grouped or not, to the words said before a
// noun) and the hundredths; `otherWholes` are further whole parts without hundredths (an empty
// rule for none). `asVerbalized` writes the entries in the order the verbalizer reads them, the
// currency first.
Rule romanceMoneyGroup(std::string_view language, const Rule& count, const Rule& otherWholes,
                       bool asVerbalized);
// Speaks those groups: the whole part, the unit, `beforeHundredths`, the hundredths and their
// name; the unit and the hundredth singular after "un", and "de" before the unit after a count
// that ends in a million or more ("un millón de euros"), elided before a vowel where `elidesOf`
// ("un million d'euros", "deux millions de dollars"). Before a feminine unit the whole part is
// first made feminine by `feminineWords` ("vingt-et-un" vingt-et-une) and its singular is
// `feminineOne` ("une livre").
Rule romanceMoneyVerbalizer(std::string_view language, const Rule& spokenWords,
                            std::string_view beforeHundredths, bool elidesOf,
                            const Rule& feminineWords, std::string_view feminineOne);

// " de " before `noun`, or " d'" where `elidesOf` and the noun begins with a vowel.
std::string romanceOf(std::string_view noun, bool elidesOf);

// Any of `spokenWords` that ends in a word of the language's "scales" list for a million or
// more: the counts that take "de" before their noun ("un millón", "mil millones", "deux
// millions").
Rule romanceWordsEndingInMillions(std::string_view language, const Rule& spokenWords);

}  // namespace textnorm::grammars
