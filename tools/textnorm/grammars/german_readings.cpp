#include "tools/textnorm/grammars/german_readings.h"

#include <array>
#include <map>
#include <string>
#include <utility>

#include "tools/textnorm/grammars/electronic_addresses.h"
#include "tools/textnorm/grammars/english_numbers.h"  // optionally
#include "tools/textnorm/grammars/fixed_readings.h"
#include "tools/textnorm/grammars/measures.h"
#include "tools/textnorm/grammars/number_patterns.h"
#include "tools/textnorm/grammars/numeral_classes.h"
#include "tools/textnorm/grammars/ranges.h"
#include "tools/textnorm/grammars/roman_numerals.h"
#include "tools/textnorm/grammars/tagged.h"
#include "tools/textnorm/grammars/telephone_numbers.h"
#include "tools/textnorm/grammars/token_boundaries.h"
#include "tools/textnorm/grammars/word_lists.h"

namespace textnorm::grammars {
namespace {

// Preferences over a digit token's weight: any of these readings beats the digit classes' reading
// the same text.
constexpr float kGermanSpokenPreference = -0.01f;
// "030 12345678" is a telephone number before it is two numbers.
constexpr float kGermanTelephonePreference = -0.02f;
// "80er" is a decade and "24/7" has its own reading, before a number and a word or a fraction.
constexpr float kGermanDecadePreference = -0.1f;
constexpr float kGermanFixedReadingPreference = -0.1f;
// Readings without digits compete with name tokens, not with digit tokens: below a name's
// weight, so "Kapitel IV" is read whole rather than as two names.
constexpr float kGermanWordsWeight = 0.5f;
// A German area code has two to five digits, its 0 among them; the rest of the number up to
// three groups of two to eight digits.
constexpr int kLongestAreaCode = 5;
constexpr int kLongestSubscriberGroup = 8;
constexpr int kMostSubscriberGroups = 3;
// After a country code: one to four groups of one to eight digits.
constexpr int kMostInternationalGroups = 4;

Rule germanAsciiDigit() { return byteRange('0', '9'); }

TokenClass germanSpokenClass(const char* name, Rule reading,
                             float preference = kGermanSpokenPreference) {
  return spokenDigitTokenClass(name, std::move(reading), preference);
}

Rule germanDigitSaid(const TelephoneWords& words) {
  std::vector<Rule> digits;
  for (int digit = 0; digit <= 9; ++digit) {
    digits.push_back(cross(std::to_string(digit), words.digits[static_cast<std::size_t>(digit)]));
  }
  return alternatives(std::move(digits));
}

// `fewest` to `most` digits said one by one.
Rule germanDigitsSaid(const TelephoneWords& words, int fewest, int most) {
  std::vector<Rule> lengths;
  auto group = germanDigitSaid(words);
  for (int length = 1; length <= most; ++length) {
    if (length >= fewest) lengths.push_back(group);
    group = concat({group, insert(" "), germanDigitSaid(words)});
  }
  return alternatives(std::move(lengths));
}

// "030 12345678", "0171-1234567", "030/123 456 78", "+49 30 12345678", "+49 (0)171 1234567".
Rule germanTelephoneNumbers() {
  const auto words = readTelephoneWords("de");
  const auto pause = insert(words.pause + " ");
  const auto areaCode =
      concat({cross("0", words.digits[0] + " "), germanDigitsSaid(words, 1, kLongestAreaCode - 1)});
  const auto subscriber = [&] {
    const auto group = germanDigitsSaid(words, 2, kLongestSubscriberGroup);
    const auto parting = concat({removing(oneOf({" ", "-"})), pause});
    std::vector<Rule> groups;
    auto followed = group;
    for (int count = 1; count <= kMostSubscriberGroups; ++count) {
      groups.push_back(followed);
      followed = concat({followed, parting, group});
    }
    return alternatives(std::move(groups));
  };
  const auto national =
      concat({areaCode, removing(oneOf({" ", "-", "/", " / "})), pause, subscriber()});
  std::vector<Rule> international;
  const auto group = germanDigitsSaid(words, 1, kLongestSubscriberGroup);
  const auto parting = [&] { return concat({removing(oneOf({" ", "-", "/"})), pause}); };
  auto followed = concat({parting(), optionally(removing(accept("(0)"))), group});
  for (int count = 1; count <= kMostInternationalGroups; ++count) {
    international.push_back(followed);
    followed = concat({followed, parting(), group});
  }
  return alternatives(
      {national, concat({cross("+", words.plus + " "), germanDigitsSaid(words, 1, 3),
                         alternatives(std::move(international))})});
}

std::string germanAtStart(std::string word) {
  if (!word.empty() && word[0] >= 'a' && word[0] <= 'z') {
    word[0] = static_cast<char>(word[0] - 'a' + 'A');
  }
  return word;
}

// A word of a list, also with a capital at a sentence's start.
Rule germanEitherCase(const std::string& word) {
  const auto capital = germanAtStart(word);
  return capital == word ? accept(word) : oneOf({word, capital});
}

// A year from 1100 to 1999 after a word of year_words.tsv: "seit 1990" seit
// neunzehnhundertneunzig, "im Jahr 1850".
Rule germanYearsAfterWords(const GermanNumberWords& words) {
  std::vector<Rule> before;
  for (const auto& entry : readWordList("de", "year_words", 1)) {
    before.push_back(germanEitherCase(entry[0]));
  }
  const auto hundreds =
      concat({accept("1"), byteRange('1', '9'), germanAsciiDigit(), germanAsciiDigit()});
  return concat({alternatives(std::move(before)), accept(" "), compose(hundreds, words.year)});
}

// "80er" achtziger, "1990er" neunzehnhundertneunziger, "80er-Jahre" achtziger Jahre.
Rule germanDecades(const GermanNumberWords& words) {
  const auto decade = alternatives(
      {compose(concat({byteRange('1', '9'), accept("0")}), words.number),
       compose(concat({byteRange('1', '2'), germanAsciiDigit(), germanAsciiDigit(), accept("0")}),
               words.year)});
  const auto years = concat({cross("-", " "), oneOf({"Jahre", "Jahren", "Jahrgang"})});
  return concat({decade, accept("er"), optionally(years)});
}

struct GermanNoun {
  std::string noun;
  std::string gender;
};

std::vector<GermanNoun> germanNouns() {
  std::vector<GermanNoun> nouns;
  for (const auto& entry : readWordList("de", "nouns", 2)) nouns.push_back({entry[0], entry[1]});
  return nouns;
}

// The forms of "ein", by case and gender: "accusative m" einen.
std::map<std::string, std::string> germanArticleForms() {
  std::map<std::string, std::string> forms;
  for (const auto& entry : readWordList("de", "cases", 2)) {
    if (entry[0].find(' ') != std::string::npos) forms[entry[0]] = entry[1];
  }
  return forms;
}

// "1 Hund" ein Hund, "1 Katze" eine Katze, "für 1 Tag" für einen Tag, "mit 1 Kind" mit einem
// Kind, "in 1 Stunde" in einer Stunde: only nouns whose gender the list gives.
Rule germanCountsOfOne() {
  const auto forms = germanArticleForms();
  std::map<std::string, std::vector<Rule>> prepositions;
  for (const auto& entry : readWordList("de", "cases", 2)) {
    if (entry[0] == "accusative" || entry[0] == "dative") {
      prepositions[entry[0]].push_back(germanEitherCase(entry[1]));
    }
  }
  std::vector<Rule> counts;
  for (const auto& [noun, gender] : germanNouns()) {
    const auto one = [&](const std::string& grammaticalCase) {
      return concat({cross("1", forms.at(grammaticalCase + " " + gender)), accept(" " + noun)});
    };
    counts.push_back(one("nominative"));
    for (const auto& [grammaticalCase, words] : prepositions) {
      counts.push_back(concat({alternatives(words), accept(" "), one(grammaticalCase)}));
    }
  }
  return alternatives(std::move(counts));
}

bool germanIsFeminine(const std::string& word) {
  for (const auto& [noun, gender] : germanNouns()) {
    if (noun == word) return gender == "f";
  }
  return false;
}

// "5 km" fünf Kilometer, "1 km" ein Kilometer, "1 h" eine Stunde, "2,5 kg" zwei Komma fünf
// Kilogramm, "-5 °C" minus fünf Grad Celsius.
Rule germanMeasures(const GermanNumberWords& words) {
  std::vector<MeasureUnit> masculine;
  std::vector<MeasureUnit> feminine;
  for (auto& unit : readMeasureUnits("de")) {
    const auto firstWord = unit.one.substr(0, unit.one.find(' '));
    (germanIsFeminine(firstWord) ? feminine : masculine).push_back(std::move(unit));
  }
  const auto oneOfThem = [&](const std::string& article) {
    return alternatives({cross("1", article),
                         compose(textsExcept(plus(utf8Character()), accept("1")), words.quantity)});
  };
  return alternatives({measures(oneOfThem("ein"), accept("1"), masculine, " "),
                       measures(oneOfThem("eine"), accept("1"), feminine, " ")});
}

// The signs and codes of `currencies` said `words`: "€" and "EUR" for Euro.
Rule germanSignsOf(const WordList& currencies, const std::string& words) {
  std::vector<Rule> signs;
  for (const auto& [sign, said] : currencies.entries()) {
    if (said == words) signs.push_back(accept(sign));
  }
  return alternatives(std::move(signs));
}

// "3-5" drei bis fünf, "1914-1918" neunzehnhundertvierzehn bis neunzehnhundertachtzehn,
// "10:00-11:00" zehn Uhr bis elf Uhr, "10-20 %" zehn bis zwanzig Prozent, "5-10 km" fünf bis zehn
// Kilometer, "5-10 €" fünf bis zehn Euro.
Rule germanRanges(const GermanNumberWords& words) {
  const auto between = " " + readRangeWord("de") + " ";
  // Ends of up to four digits, with or without decimals.
  const auto whole =
      compose(alternatives({accept("0"), digitsWithoutLeadingZero(4)}), words.number);
  std::array<std::string, 10> digits;
  for (int digit = 0; digit <= 9; ++digit) {
    digits[static_cast<std::size_t>(digit)] = words.numbers.at(std::to_string(digit));
  }
  const auto number =
      concat({whole, optionally(concat({cross(",", " " + words.numbers.at("point") + " "),
                                        digitByDigit(digits, " ")}))});
  const auto years =
      compose(concat({accept("1"), byteRange('1', '9'), germanAsciiDigit(), germanAsciiDigit()}),
              words.year);
  const auto percent = [&] {
    return concat(
        {optionally(removing(accept(" "))), cross("%", " " + words.numbers.at("percent"))});
  };
  // "8.00-9.30 Uhr" acht Uhr bis neun Uhr dreißig: clock times written with a full stop take
  // their "Uhr" once, after both.
  const auto digit = [] { return germanAsciiDigit(); };
  const auto dottedTime = compose(concat({digit(), optionally(digit()), accept("."), digit(),
                                          digit(), insert(" " + words.numbers.at("hour"))}),
                                  words.spokenTime);
  std::vector<MeasureUnit> units = readMeasureUnits("de");
  std::vector<Rule> ranges = {
      rangeOf(number, number, between),
      weighted(rangeOf(years, years, between), -0.01f),
      rangeOf(words.spokenTime, words.spokenTime, between),
      concat({rangeOf(dottedTime, dottedTime, between),
              removing(accept(" " + words.numbers.at("hour")))}),
      concat({rangeOf(number, number, between), percent()}),
      rangeOf(concat({number, percent()}), concat({number, percent()}), between),
      measures(rangeOf(number, number, between), Rule(), units, " "),
  };
  for (const auto& currency : distinctCurrencyWords(words.currencies)) {
    const auto amounts = rangeOf(number, number, between);
    const auto signs = germanSignsOf(words.currencies, currency);
    ranges.push_back(concat(
        {amounts, optionally(removing(accept(" "))), removing(signs), insert(" " + currency)}));
    ranges.push_back(concat({removing(signs), amounts, insert(" " + currency)}));
  }
  return alternatives(std::move(ranges));
}

// "5 Mio. €" fünf Millionen Euro, "1 Mio. Einwohner" eine Million Einwohner, "1,5 Mrd. $" eins
// Komma fünf Milliarden Dollar, "$5 Millionen" fünf Millionen Dollar.
Rule germanScaledAmounts(const GermanNumberWords& words) {
  const auto count = compose(
      alternatives({digitsWithoutLeadingZero(3),
                    concat({digitsWithoutLeadingZero(3), accept(","), plus(germanAsciiDigit())})}),
      words.quantity);
  std::vector<Rule> scaled;
  for (const auto& entry : readWordList("de", "money_scales", 3)) {
    const auto scale = [&] { return removing(accept(" " + entry[0])); };
    scaled.push_back(concat({removing(accept("1")), scale(), insert(entry[1])}));
    scaled.push_back(concat({compose(textsExcept(plus(utf8Character()), accept("1")), count),
                             scale(), insert(" " + entry[2])}));
  }
  const auto amount = alternatives(std::move(scaled));
  std::vector<Rule> money = {amount};
  for (const auto& currency : distinctCurrencyWords(words.currencies)) {
    const auto signs = germanSignsOf(words.currencies, currency);
    money.push_back(concat(
        {amount, optionally(removing(accept(" "))), removing(signs), insert(" " + currency)}));
    money.push_back(concat({removing(signs), amount, insert(" " + currency)}));
  }
  return alternatives(std::move(money));
}

Rule germanCapitalizedWord() {
  const auto lower = alternatives({byteRange('a', 'z'), oneOf({"ä", "ö", "ü", "ß"})});
  return concat({alternatives({byteRange('A', 'Z'), oneOf({"Ä", "Ö", "Ü"})}), plus(lower)});
}

// "Ludwig XIV." Ludwig der Vierzehnte, "Elisabeth II." Elisabeth die Zweite (the full stop of
// the ordinal read with it), "Kapitel IV" Kapitel vier.
Rule germanRomanNumerals(const GermanNumberWords& words) {
  std::vector<Rule> titles;
  std::vector<Rule> notNames;
  std::vector<Rule> queens;
  for (const auto& entry : readWordList("de", "roman_numerals", 2)) {
    if (entry[0] == "title") {
      titles.push_back(accept(entry[1]));
    } else if (entry[0] == "no name") {
      notNames.push_back(accept(entry[1]));
    } else if (entry[0] == "queen") {
      queens.push_back(accept(entry[1]));
    }
  }
  const auto titleWords = alternatives(std::move(titles));
  const auto queenNames = alternatives(std::move(queens));
  const auto kings =
      textsExcept(germanCapitalizedWord(),
                  alternatives({alternatives(std::move(notNames)), titleWords, queenNames}));
  // The epithet is a name's part: "der Vierzehnte".
  const auto capitalized = compose(
      words.ordinal,
      concat({alternatives({cross("a", "A"), cross("d", "D"), cross("e", "E"), cross("f", "F"),
                            cross("n", "N"), cross("s", "S"), cross("v", "V"), cross("z", "Z")}),
              star(utf8Character())}));
  const auto epithet = [&](const std::string& article) {
    return concat({insert(article + " "), capitalized});
  };
  const auto fullStop = optionally(removing(accept(".")));
  return alternatives({
      concat(
          {romanNumeralsAfterWords({kings, epithet("der"), titleWords, words.number}), fullStop}),
      concat({romanNumeralsAfterWords({queenNames, epithet("die"), titleWords, words.number}),
              fullStop}),
  });
}

// The largest ordinal read outside dates: "zum 1000. Mal".
constexpr int kLongestOrdinalDigits = 4;

// "3" dritt, "21" einundzwanzigst, "101" einhunderterst: the stem of an ordinal, its ending still
// to come. The stems of ordinals.tsv replace the last word of the cardinal; the others add "t" to
// the words up to zwölf and "st" to the tens, hundert and tausend. "100" and "1000" are
// hundertst and tausendst, as they are said ("zum hundertsten Mal").
Rule germanOrdinalStems(const GermanNumberWords& words) {
  const auto ordinals = WordList::read("de", "ordinals");
  const auto anyText = star(utf8Character());
  std::vector<Rule> lastWords;
  for (int value = 1; value <= 12; ++value) {
    const auto key = std::to_string(value);
    const auto& cardinal = words.numbers.at(key);
    bool ownStem = false;
    for (const auto& [ordinal, stem] : ordinals.entries()) {
      if (ordinal != key) continue;
      lastWords.push_back(concat({anyText, cross(cardinal, stem)}));
      ownStem = true;
    }
    if (!ownStem) lastWords.push_back(concat({anyText, accept(cardinal), insert("t")}));
  }
  for (const auto* key : {"20", "30", "40", "50", "60", "70", "80", "90", "100", "1000"}) {
    lastWords.push_back(concat({anyText, accept(words.numbers.at(key)), insert("st")}));
  }
  const auto counted =
      textsExcept(digitsWithoutLeadingZero(kLongestOrdinalDigits), oneOf({"100", "1000"}));
  return functionalCompact(alternatives(
      {cross("100", words.numbers.at("100") + "st"), cross("1000", words.numbers.at("1000") + "st"),
       compose(compose(counted, words.number), alternatives(std::move(lastWords)))}));
}

// An ordinal outside a date, which the full stop after a number marks only where a word follows
// it: with the ending a word before it and the noun after it ask for (ordinal_articles.tsv: "am
// 3. Tag" am dritten Tag, "der 2. Weltkrieg" der zweite Weltkrieg, "sein 3. Tor" sein drittes
// Tor), before a noun of nouns.tsv with that noun's strong ending ("2. Platz" zweiter Platz, "3.
// Liga" dritte Liga), and before a word in small letters as the noun it stands for ("Er wurde 2.
// im Rennen" Er wurde Zweiter im Rennen). A month after it makes a date; at a sentence's end the
// full stop ends the sentence ("Er kam als 3." stays a cardinal).
Rule germanOrdinals(const GermanNumberWords& words) {
  const auto stem = germanOrdinalStems(words);
  const auto word = [] { return plus(wordCharacter(digitCharacter())); };
  std::map<std::string, std::vector<Rule>> nouns;
  std::vector<Rule> notOther;
  for (const auto& [noun, gender] : germanNouns()) {
    nouns[gender].push_back(accept(noun));
    notOther.push_back(accept(noun));
  }
  for (const auto& entry : readWordList("de", "months", 2)) notOther.push_back(accept(entry[1]));
  for (const auto& entry : readWordList("de", "month_abbreviations", 2)) {
    notOther.push_back(accept(entry[0].substr(0, entry[0].size() - 1)));
  }
  const std::array<std::string, 4> kinds = {"m", "f", "n", "other"};
  const auto after = [&](const std::string& kind) {
    if (kind == "other") return textsExcept(word(), alternatives(notOther));
    return alternatives(nouns.at(kind));
  };
  // The words before the ordinal, by its ending and the kind of word after it; no word before
  // it gives the strong endings of a noun's gender.
  std::map<std::pair<std::string, std::string>, std::vector<Rule>> before = {
      {{"er", "m"}, {accept({})}}, {{"e", "f"}, {accept({})}}, {{"es", "n"}, {accept({})}}};
  for (const auto& entry : readWordList("de", "ordinal_articles", 5)) {
    for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
      const auto& ending = entry[kind + 1];
      if (ending == "-") continue;
      before[{ending, kinds[kind]}].push_back(concat({germanEitherCase(entry[0]), accept(" ")}));
    }
  }
  const auto fullStop = [] { return concat({removing(accept(".")), accept(" ")}); };
  std::vector<Rule> forms;
  for (auto& [endingAndKind, leading] : before) {
    const auto& [ending, kind] = endingAndKind;
    forms.push_back(
        concat({alternatives(std::move(leading)), stem, insert(ending), fullStop(), after(kind)}));
  }
  // The noun it stands for is written with a capital.
  const auto capitalized = compose(
      stem,
      concat({alternatives({cross("a", "A"), cross("d", "D"), cross("e", "E"), cross("f", "F"),
                            cross("h", "H"), cross("n", "N"), cross("s", "S"), cross("t", "T"),
                            cross("v", "V"), cross("z", "Z")}),
              star(utf8Character())}));
  const auto small = alternatives({byteRange('a', 'z'), oneOf({"ä", "ö", "ü", "ß"})});
  forms.push_back(concat(
      {capitalized, insert("er"), fullStop(), small, star(wordCharacter(digitCharacter()))}));
  return alternatives(std::move(forms));
}

// "3:1" drei zu eins: a score, its second number of one digit (a clock time's minutes have two).
Rule germanScores(const GermanNumberWords& words) {
  const auto goals = [&](int most) {
    return compose(alternatives({accept("0"), digitsWithoutLeadingZero(most)}), words.number);
  };
  return concat({goals(2), cross(":", " zu "), goals(1)});
}

}  // namespace

std::vector<TokenClass> germanSpokenClasses(const GermanNumberWords& words) {
  const auto electronic = readElectronicWords("de");
  std::vector<TokenClass> classes;
  classes.push_back(germanSpokenClass("range", germanRanges(words)));
  classes.push_back(
      germanSpokenClass("telephone", germanTelephoneNumbers(), kGermanTelephonePreference));
  classes.push_back(germanSpokenClass("year", germanYearsAfterWords(words)));
  classes.push_back(germanSpokenClass("decade", germanDecades(words), kGermanDecadePreference));
  classes.push_back(germanSpokenClass("measure", germanMeasures(words)));
  classes.push_back(germanSpokenClass("count", germanCountsOfOne()));
  classes.push_back(germanSpokenClass("scaled_money", germanScaledAmounts(words)));
  classes.push_back(germanSpokenClass("score", germanScores(words)));
  classes.push_back(germanSpokenClass("ordinal", germanOrdinals(words)));
  for (auto& [name, reading] :
       std::vector<std::pair<const char*, Rule>>{{"roman", germanRomanNumerals(words)},
                                                 {"email", emailAddresses(electronic)},
                                                 {"web", webAddresses(electronic)}}) {
    classes.push_back(
        {name, weighted(writeSpokenToken(minimalPairs(std::move(reading))), kGermanWordsWeight)});
  }
  classes.push_back(germanSpokenClass("fixed", fixedReadings("de"), kGermanFixedReadingPreference));
  return classes;
}

}  // namespace textnorm::grammars
