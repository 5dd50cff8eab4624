#include "tools/textnorm/grammars/english_model_numbers.h"

#include "tools/textnorm/grammars/english_numbers.h"
#include "tools/textnorm/grammars/word_lists.h"

namespace textnorm::grammars {
namespace {

Rule modelDigit() { return byteRange('0', '9'); }
Rule modelCapital() { return byteRange('A', 'Z'); }

// The last two digits of a number said in pairs: "47" forty seven, "07" oh seven, "00" hundred.
Rule lastPair() {
  return alternatives({
      cross("00", "hundred"),
      concat({cross("0", "oh "), compose(byteRange('1', '9'), englishCardinal())}),
      compose(concat({byteRange('1', '9'), modelDigit()}), englishCardinal()),
  });
}

// "9" nine, "77" seventy seven, "747" seven forty seven, "1549" fifteen forty nine; a whole
// thousand is said as one ("2000" two thousand).
Rule numberInPairs() {
  const auto nonZero = [] { return byteRange('1', '9'); };
  const auto twoDigits = [&] { return concat({nonZero(), modelDigit()}); };
  const auto wholeThousand = concat({nonZero(), accept("000")});
  return alternatives({
      compose(concat({nonZero(), optionally(modelDigit())}), englishCardinal()),
      concat({compose(nonZero(), englishCardinal()), insert(" "), lastPair()}),
      compose(wholeThousand, englishCardinal()),
      compose(textsExcept(concat({twoDigits(), modelDigit(), modelDigit()}), wholeThousand),
              concat({compose(twoDigits(), englishCardinal()), insert(" "), lastPair()})),
  });
}

// An airline's code, spelled: "UA" U A, "B6" B six.
Rule airlineCode() {
  const auto character = [] {
    return alternatives({modelCapital(), compose(modelDigit(), englishCardinal())});
  };
  const auto code = concat({character(), insert(" "), character()});
  return compose(textsExcept(concat({alternatives({modelCapital(), modelDigit()}),
                                     alternatives({modelCapital(), modelDigit()})}),
                             concat({modelDigit(), modelDigit()})),
                 code);
}

}  // namespace

Rule englishModelNumbers() {
  std::vector<std::string_view> makers;
  std::vector<std::string_view> flights;
  const auto entries = readWordList("en", "model_numbers", 2);
  for (const auto& entry : entries) {
    (entry[0] == "flight" ? flights : makers).push_back(entry[1]);
  }
  const auto pairs = numberInPairs();
  return alternatives({
      concat(
          {oneOf(makers), accept(" "), optionally(concat({modelCapital(), insert(" ")})), pairs}),
      concat({oneOf(flights), accept(" "),
              optionally(concat({airlineCode(), alternatives({accept(" "), insert(" ")})})),
              pairs}),
  });
}

}  // namespace textnorm::grammars
