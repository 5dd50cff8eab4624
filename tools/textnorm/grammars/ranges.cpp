#include "tools/textnorm/grammars/ranges.h"

#include <string>

#include "tools/textnorm/grammars/english_numbers.h"  // optionally
#include "tools/textnorm/grammars/token_boundaries.h"
#include "tools/textnorm/grammars/word_lists.h"

namespace textnorm::grammars {
namespace {

// The marks between a range's ends. A spaced hyphen is left out: "5 - 3" may be a subtraction.
// Between a word and a number a hyphen is silent (token_boundaries.h): "9am-5pm".
Rule rangeMark() {
  const auto space = [] { return optionally(accept(" ")); };
  return alternatives(
      {accept("-"), silentHyphen(), accept("~"), concat({space(), accept("\u2013"), space()})});
}

}  // namespace

Rule rangeOf(const Rule& first, const Rule& last, std::string_view between) {
  return concat({first, removing(rangeMark()), insert(std::string(between)), last});
}

std::string readRangeWord(std::string_view language) {
  return WordList::read(language, "ranges").at("to");
}

}  // namespace textnorm::grammars
