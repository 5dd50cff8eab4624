#include "tools/textnorm/grammars/spanish_numbers.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/textnorm/grammars/english_numbers.h"  // optionally
#include "tools/textnorm/grammars/word_lists.h"

namespace textnorm::grammars {
namespace {

struct SpanishWords {
  std::map<int, std::string> numbers;
  std::map<int, std::string> hundreds;
  std::map<std::string, std::string> shortened;
  std::map<int, std::string> ordinals;
  // Indexed by the exponent: 3, 6 and 12.
  std::map<int, std::pair<std::string, std::string>> scales;
};

std::map<int, std::string> spanishNumberedList(const char* name) {
  std::map<int, std::string> list;
  for (const auto& [value, word] : readWordMap("es", name)) list[std::stoi(value)] = word;
  return list;
}

const SpanishWords& spanishWords() {
  static const SpanishWords words = [] {
    SpanishWords loaded;
    loaded.numbers = spanishNumberedList("numbers");
    loaded.hundreds = spanishNumberedList("hundreds");
    loaded.shortened = readWordMap("es", "apocopes");
    loaded.ordinals = spanishNumberedList("ordinals");
    for (const auto& entry : readWordList("es", "scales", 3)) {
      loaded.scales[std::stoi(entry[0])] = {entry[1], entry[2]};
    }
    return loaded;
  }();
  return words;
}

std::string spanishWord(int value, bool shortened) {
  const auto& word = spanishWords().numbers.at(value);
  if (!shortened) return word;
  const auto found = spanishWords().shortened.find(word);
  return found == spanishWords().shortened.end() ? word : found->second;
}

std::string spanishDigitText(int digit) { return std::string(1, static_cast<char>('0' + digit)); }

Rule spanishDigit() { return byteRange('0', '9'); }

// "1" to "99", each word after a space.
Rule spanishBelowHundred(bool shortened) {
  std::vector<Rule> numbers;
  for (int value = 1; value <= 29; ++value) {
    numbers.push_back(cross(std::to_string(value), " " + spanishWord(value, shortened)));
  }
  for (int tens = 3; tens <= 9; ++tens) {
    const auto& word = spanishWord(tens * 10, false);
    numbers.push_back(cross(std::to_string(tens * 10), " " + word));
    for (int unit = 1; unit <= 9; ++unit) {
      numbers.push_back(cross(std::to_string(tens * 10 + unit),
                              " " + word + " y " + spanishWord(unit, shortened)));
    }
  }
  return alternatives(std::move(numbers));
}

// A three-digit group but "000", each word after a space: "100" is "cien", "101" "ciento uno".
Rule spanishGroup(bool padded, bool shortened) {
  const auto below = spanishBelowHundred(shortened);
  std::vector<Rule> groups;
  groups.push_back(padded ? concat({removing(accept("0")),
                                    alternatives({concat({removing(accept("0")), below}), below})})
                          : below);
  groups.push_back(cross("100", " " + spanishWord(100, false)));
  // The two digits after the hundreds, "01" to "99".
  const auto afterHundreds = compose(concat({spanishDigit(), spanishDigit()}),
                                     alternatives({concat({removing(accept("0")), below}), below}));
  for (const auto& [digit, word] : spanishWords().hundreds) {
    const auto lead = cross(spanishDigitText(digit), " " + word);
    if (digit != 1) groups.push_back(concat({lead, removing(accept("00"))}));
    groups.push_back(concat({lead, afterHundreds}));
  }
  return alternatives(std::move(groups));
}

Rule spanishGroupDigits(bool padded, const char* text) {
  return padded ? accept(std::string(3 - std::string(text).size(), '0') + text) : accept(text);
}

// The group of thousands in a pair: "mil" for one, "doscientos mil".
Rule spanishThousands(bool padded) {
  const auto& thousand = spanishWords().scales.at(3).first;
  return alternatives(
      {concat({removing(spanishGroupDigits(padded, "1")), insert(" " + thousand)}),
       concat({compose(textsExcept(plus(spanishDigit()), spanishGroupDigits(padded, "1")),
                       spanishGroup(padded, true)),
               insert(" " + thousand)})});
}

Rule spanishSeparator() { return optionally(removing(accept("."))); }

// Two groups under one scale word (none, millón, billón): thousands and units of it. `leading`:
// the pair begins the number, with `groups` (1 or 2) of its groups written.
Rule spanishPair(int exponent, bool leading, int groups, bool shortened) {
  const bool scaled = exponent > 0;
  const auto [singular, plural] =
      scaled ? spanishWords().scales.at(exponent) : std::pair<std::string, std::string>{};
  const auto scaleWord = [&] { return insert(scaled ? " " + plural : std::string()); };
  const auto nonZero = [](bool padded) {
    return textsExcept(concat({padded ? concat({spanishDigit(), spanishDigit(), spanishDigit()})
                                      : plus(spanishDigit())}),
                       accept("000"));
  };
  const bool highPadded = !leading;
  const bool lowPadded = !(leading && groups == 1);
  std::vector<Rule> forms;
  // The thousands group written and not zero.
  if (!(leading && groups == 1)) {
    const auto high = compose(nonZero(highPadded), spanishThousands(highPadded));
    const auto low = alternatives(
        {removing(accept("000")), compose(nonZero(true), spanishGroup(true, scaled || shortened))});
    forms.push_back(concat({high, spanishSeparator(), low, scaleWord()}));
  }
  // No thousands: absent, or zero.
  const auto noHigh = [&](Rule low) {
    if (leading && groups == 1) return low;
    if (leading) return Rule();  // a leading group is never zero
    return concat({removing(accept("000")), spanishSeparator(), std::move(low)});
  };
  std::vector<Rule> lows;
  if (scaled) {
    lows.push_back(
        concat({removing(spanishGroupDigits(lowPadded, "1")), insert(" un " + singular)}));
    lows.push_back(
        concat({compose(textsExcept(nonZero(lowPadded), spanishGroupDigits(lowPadded, "1")),
                        spanishGroup(lowPadded, true)),
                scaleWord()}));
  } else {
    lows.push_back(compose(nonZero(lowPadded), spanishGroup(lowPadded, shortened)));
  }
  if (!leading) lows.push_back(removing(accept("000")));
  if (!(leading && groups == 2)) forms.push_back(noHigh(alternatives(std::move(lows))));
  return alternatives(std::move(forms));
}

Rule spanishCardinalWithSpaces(bool shortened) {
  std::vector<Rule> forms;
  forms.push_back(cross("0", " " + spanishWord(0, false)));
  const int exponents[] = {0, 6, 12};
  for (int groups = 1; groups <= 6; ++groups) {
    const int pairs = (groups + 1) / 2;
    std::vector<Rule> parts;
    for (int pair = pairs; pair-- > 0;) {
      const bool leading = pair == pairs - 1;
      const int written = leading ? groups - 2 * pair : 2;
      if (!leading) parts.push_back(spanishSeparator());
      parts.push_back(spanishPair(exponents[pair], leading, written, shortened));
    }
    forms.push_back(concat(std::move(parts)));
  }
  return alternatives(std::move(forms));
}

}  // namespace

Rule spanishCardinal(bool shortened) {
  // Every word was written after a space.
  const auto build = [](bool shortenedForm) {
    const auto dropFirstSpace = concat({removing(accept(" ")), star(byteRange(1, 244))});
    return minimalPairs(compose(spanishCardinalWithSpaces(shortenedForm), dropFirstSpace));
  };
  static const Rule plain = build(false);
  static const Rule beforeNoun = build(true);
  return shortened ? beforeNoun : plain;
}

Rule spanishFeminineOf(const Rule& cardinal) {
  static const Rule feminizing = [] {
    std::vector<Rule> changed = {cross("uno", "una"), cross("veintiuno", "veintiuna")};
    std::vector<std::string_view> masculine = {"uno", "veintiuno"};
    // The shortened forms a count before a noun ends in: "un", "veintiún".
    const std::string one = "uno";
    for (const auto& [word, shortened] : spanishWords().shortened) {
      if (word.size() < one.size() ||
          word.compare(word.size() - one.size(), one.size(), one) != 0) {
        continue;
      }
      changed.push_back(cross(shortened, word.substr(0, word.size() - 1) + "a"));
      masculine.push_back(shortened);
    }
    for (const auto& [digit, word] : spanishWords().hundreds) {
      if (word.size() < 2 || word.compare(word.size() - 2, 2, "os") != 0) continue;  // "ciento"
      changed.push_back(cross(word, word.substr(0, word.size() - 2) + "as"));
      masculine.push_back(word);
    }
    std::vector<std::string_view> scales;
    for (const auto& [exponent, words] : spanishWords().scales) {
      scales.push_back(words.first);
      scales.push_back(words.second);
    }
    const auto letters = plus(charactersExcept(utf8Character(), accept(" ")));
    std::vector<Rule> words = std::move(changed);
    auto unchanged = masculine;
    unchanged.insert(unchanged.end(), scales.begin(), scales.end());
    words.push_back(textsExcept(letters, oneOf(unchanged)));
    const auto word = alternatives(std::move(words));
    const auto lastGroup = concat({word, star(concat({accept(" "), word}))});
    const auto throughLastScale =
        concat({optionally(concat({plus(utf8Character()), accept(" ")})), oneOf(scales)});
    return alternatives(
        {lastGroup, throughLastScale, concat({throughLastScale, accept(" "), lastGroup})});
  }();
  return minimalPairs(compose(cardinal, feminizing));
}

Rule spanishFeminineCardinal() {
  static const Rule feminine = spanishFeminineOf(spanishCardinal());
  return feminine;
}

Rule spanishNumberIn(int first, int last) {
  std::vector<Rule> written;
  for (int value = first; value <= last; ++value) {
    const auto digits = std::to_string(value);
    written.push_back(accept(digits));
    if (value < 10) written.push_back(accept("0" + digits));
  }
  return compose(alternatives(std::move(written)),
                 concat({optionally(removing(accept("0"))), spanishCardinal()}));
}

Rule spanishOrdinal() {
  static const Rule ordinal = [] {
    const auto& words = spanishWords().ordinals;
    const auto unit = [&](int first) {
      std::vector<Rule> units;
      for (int digit = first; digit <= 9; ++digit) {
        units.push_back(cross(spanishDigitText(digit), words.at(digit)));
      }
      return alternatives(std::move(units));
    };
    // "11" to "19" join "decimo" and the unit: "decimoprimero", as ICU writes them.
    std::vector<Rule> teenWords;
    for (int digit = 1; digit <= 9; ++digit) {
      const auto& word = words.at(digit);
      // "decimoctavo": the vowels meet once.
      teenWords.push_back(
          cross("1" + spanishDigitText(digit), (word.front() == 'o' ? "decim" : "decimo") + word));
    }
    const auto teens = alternatives(std::move(teenWords));
    std::vector<Rule> belowHundred = {unit(1), cross("10", words.at(10)), teens};
    for (int tens = 2; tens <= 9; ++tens) {
      const auto lead = cross(spanishDigitText(tens), words.at(tens * 10));
      belowHundred.push_back(concat({lead, removing(accept("0"))}));
      belowHundred.push_back(concat({lead, insert(" "), unit(1)}));
    }
    const auto below = alternatives(std::move(belowHundred));
    std::vector<Rule> forms = {below};
    for (int hundreds = 1; hundreds <= 9; ++hundreds) {
      const auto lead = cross(spanishDigitText(hundreds), words.at(hundreds * 100));
      forms.push_back(concat({lead, removing(accept("00"))}));
      forms.push_back(concat({lead, insert(" "), removing(accept("0")), unit(1)}));
      forms.push_back(concat(
          {lead, insert(" "), compose(concat({byteRange('1', '9'), spanishDigit()}), below)}));
    }
    return minimalPairs(alternatives(std::move(forms)));
  }();
  return ordinal;
}

Rule spanishDigits() {
  std::vector<Rule> digits;
  for (int digit = 0; digit <= 9; ++digit) {
    digits.push_back(cross(spanishDigitText(digit), spanishWord(digit, false)));
  }
  const auto digit = alternatives(std::move(digits));
  return concat({digit, star(concat({insert(" "), digit}))});
}

Rule spanishSpokenWords() {
  return plus(charactersExcept(utf8Character(), oneOf({"\"", "\t", "\n"})));
}

}  // namespace textnorm::grammars
