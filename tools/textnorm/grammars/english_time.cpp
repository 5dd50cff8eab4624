#include "tools/textnorm/grammars/english_time.h"

#include <string>

#include "tools/textnorm/grammars/english_numbers.h"
#include "tools/textnorm/grammars/tagged.h"

namespace textnorm::grammars {
namespace {

Rule englishClockDigit() { return byteRange('0', '9'); }

// "am", "AM", "a.m.", "A.M.", "Am", after an optional space.
Rule englishDayHalf() {
  std::vector<Rule> halves;
  for (const auto& [lower, spoken] : {std::pair{'a', "AM"}, std::pair{'p', "PM"}}) {
    const auto letter = [](char lowerCase) {
      return oneOf(
          {std::string(1, lowerCase), std::string(1, static_cast<char>(lowerCase - 'a' + 'A'))});
    };
    const auto read =
        alternatives({concat({letter(lower), letter('m')}),
                      concat({letter(lower), accept("."), letter('m'), accept(".")})});
    halves.push_back(concat({removing(read), insert(spoken)}));
  }
  return concat({optionally(removing(accept(" "))),
                 writeTextEntry("suffix", alternatives(std::move(halves)))});
}

Rule englishHours() { return writeTextEntry("hours", englishNumberIn(0, 23)); }

// ":05" is "oh five"; ":00" says nothing, the verbalizer adding "o'clock" where no half of the
// day follows.
Rule englishClockMinutes() {
  const auto below10 = concat({cross("0", "oh "), compose(byteRange('1', '9'), englishCardinal())});
  const auto from10 =
      compose(concat({byteRange('1', '5'), englishClockDigit()}), englishCardinal());
  return concat({removing(accept(":")),
                 alternatives({removing(accept("00")),
                               writeTextEntry("minutes", alternatives({below10, from10}))})});
}

// In "12:30:45" every field is a plain count: "zero minutes".
Rule englishCountedField(const char* key) {
  return concat({removing(accept(":")),
                 writeTextEntry(key, compose(concat({byteRange('0', '5'), englishClockDigit()}),
                                             concat({optionally(removing(accept("0"))),
                                                     englishCardinal()})))});
}

Rule englishOtherThanOne() { return textsExcept(englishSpokenWords(), accept("one")); }

// The value and its unit, singular after "one".
Rule englishReadCounted(const char* key, const std::string& unit) {
  return readTextEntry(key,
                       alternatives({concat({accept("one"), insert(" " + unit)}),
                                     concat({englishOtherThanOne(), insert(" " + unit + "s")})}));
}

}  // namespace

Rule englishTimeGroup() {
  return writeGroup(
      "time",
      alternatives({
          concat({englishHours(), englishClockMinutes(), optionally(englishDayHalf())}),
          concat({englishHours(), englishDayHalf()}),
          concat({englishHours(), englishCountedField("minutes"), englishCountedField("seconds")}),
      }));
}

Rule englishTimeReader() {
  const auto words = [](const char* key) { return readTextEntry(key, englishSpokenWords()); };
  const auto spaced = [](Rule rule) { return concat({insert(" "), std::move(rule)}); };
  const auto dayHalf = readTextEntry("suffix", oneOf({"AM", "PM"}));
  return readGroup(
      "time", alternatives({
                  concat({words("hours"), spaced(words("minutes")), optionally(spaced(dayHalf))}),
                  concat({words("hours"), spaced(dayHalf)}),
                  concat({words("hours"), insert(" o'clock")}),
                  concat({englishReadCounted("hours", "hour"),
                          spaced(englishReadCounted("minutes", "minute")),
                          spaced(englishReadCounted("seconds", "second"))}),
              }));
}

}  // namespace textnorm::grammars
