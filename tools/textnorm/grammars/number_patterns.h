#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "tools/textnorm/grammars/language.h"
#include "tools/textnorm/grammars/rules.h"

namespace textnorm::grammars {

// Pieces the number grammars of several languages share.

// `rule` without weights or cycles, made deterministic and minimal on its pairs of labels: the
// readers of numbers, copied into many classes, stay small.
Rule functionalCompact(Rule rule);
// One ASCII digit.
Rule digitCharacter();
// A number of one to `maxDigits` digits without a leading zero.
Rule digitsWithoutLeadingZero(int maxDigits);
// Digits written in three-digit groups, `separator` between them (at least one), as at most
// `maxDigits` plain digits: "1.234.567" to "1234567". A separator elsewhere ("1.2.3") is no group.
Rule ungrouped(std::string_view separator, int maxDigits);
// A natural number, plain or grouped with `separator`, to its plain digits.
Rule plainOrGrouped(std::string_view separator, int maxDigits);
// Digit by digit, each digit's words from `words`, `between` between them.
Rule digitByDigit(const std::array<std::string, 10>& words, std::string_view between);
// The words of the lowest-weight reading of `text` by `rule`; throws GrammarRefused when the
// rule does not read it.
std::string wordsOf(const Rule& rule, std::string_view text);

// The values `first` to `last` in digits (those below ten also with a leading zero, "05"), each
// read as `cardinal` reads it followed by `unit`.
Rule calendarNumber(const Rule& cardinal, int first, int last, std::string_view unit);

// A token of a class that reads digits. Every digit belongs to such a token (no name token
// reads one), so the cost of one outweighs the name characters a token next to it could take
// in: a digit run is never cut to let a second token take in more text.
TokenClass digitTokenClass(const char* name, Rule group, float preference = 0.0f);
// The same for a class whose rule speaks its tokens as it reads them (writeSpokenToken).
TokenClass spokenDigitTokenClass(const char* name, Rule reading, float preference = 0.0f);

// What a verbalizer reads as any entry's value: text without a double quotation mark.
Rule fieldText();
// Reads a group of text entries with `keys` in this order, writing their values with
// `separator` between them.
Rule readFields(std::string_view group, const std::vector<std::string_view>& keys,
                std::string_view separator);

}  // namespace textnorm::grammars
