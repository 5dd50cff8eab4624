#include "textnorm/src/itn/en/ordinal.h"

#include <cstdint>
#include <limits>
#include <unordered_map>

#include "textnorm/src/itn/en/cardinal.h"
#include "textnorm/src/itn/en/spoken_text.h"
#include "textnorm/src/lib/ordinal_suffix.h"

namespace textnorm {
namespace {

using OrdinalValues = std::unordered_map<std::string_view, std::int64_t>;

const OrdinalValues& ordinalUnits() {
  static const OrdinalValues words = {
      {"zeroth", 0},     {"first", 1},        {"second", 2},      {"third", 3},
      {"fourth", 4},     {"fifth", 5},        {"sixth", 6},       {"seventh", 7},
      {"eighth", 8},     {"ninth", 9},        {"tenth", 10},      {"eleventh", 11},
      {"twelfth", 12},   {"thirteenth", 13},  {"fourteenth", 14}, {"fifteenth", 15},
      {"sixteenth", 16}, {"seventeenth", 17}, {"eighteenth", 18}, {"nineteenth", 19}};
  return words;
}

const OrdinalValues& ordinalTens() {
  static const OrdinalValues words = {{"twentieth", 20}, {"thirtieth", 30}, {"fortieth", 40},
                                      {"fiftieth", 50},  {"sixtieth", 60},  {"seventieth", 70},
                                      {"eightieth", 80}, {"ninetieth", 90}};
  return words;
}

// Each scale ordinal with the cardinal word it is read as.
const std::unordered_map<std::string_view, std::string_view>& ordinalScales() {
  static const std::unordered_map<std::string_view, std::string_view> words = {
      {"hundredth", "hundred"},
      {"thousandth", "thousand"},
      {"millionth", "million"},
      {"billionth", "billion"}};
  return words;
}

std::optional<std::int64_t> ordinal_word_value(std::string_view word) {
  if (const auto found = ordinalUnits().find(word); found != ordinalUnits().end()) {
    return found->second;
  }
  if (const auto found = ordinalTens().find(word); found != ordinalTens().end()) {
    return found->second;
  }
  return std::nullopt;
}

bool is_ordinal_word(std::string_view word) {
  return ordinalUnits().contains(word) || ordinalTens().contains(word) ||
         ordinalScales().contains(word);
}

std::optional<std::int64_t> ordinal_value(const std::vector<std::string_view>& words) {
  const std::string_view last = words.back();
  const auto scale = ordinalScales().find(last);
  if (scale != ordinalScales().end()) {
    if (words.size() == 1) return *parse_cardinal_64(scale->second);
    // The scale multiplies only the group before it, as in the cardinal: "one thousand two
    // hundredth" is 1200th. The words before it must still be a number of their own.
    if (!parse_cardinal_64(join_words(words, 0, words.size() - 1))) return std::nullopt;
    return parse_cardinal_64(join_words(words, 0, words.size() - 1) + " " +
                             std::string(scale->second));
  }
  const auto unit = ordinal_word_value(last);
  if (!unit) return std::nullopt;
  if (words.size() == 1) return unit;
  const auto before = parse_cardinal_64(join_words(words, 0, words.size() - 1));
  if (!before) return std::nullopt;
  const std::int64_t step = *unit < 10 ? 10 : 100;
  if (*before % step != 0) return std::nullopt;
  std::int64_t n = 0;
  if (__builtin_add_overflow(*before, *unit, &n)) return std::nullopt;
  return n;
}

}  // namespace

std::optional<std::string> normalize_ordinal(std::string_view text) {
  if (!last_word_may_be(text, is_ordinal_word)) return std::nullopt;
  const std::string lowered = lowercase(text);
  const std::vector<std::string_view> words = split_whitespace(lowered);
  if (words.empty()) return std::nullopt;
  const auto n = ordinal_value(words);
  if (!n) return std::nullopt;
  return int64_text(*n) + std::string(ordinal_suffix(*n));
}

}  // namespace textnorm
