#include "textnorm/src/itn/en/fraction.h"

#include <cstdint>

#include "textnorm/src/itn/en/cardinal.h"
#include "textnorm/src/itn/en/spoken_text.h"

namespace textnorm {
namespace {

struct Denominator {
  std::int64_t value = 0;
  bool plural = false;
};

struct DenominatorWord {
  std::string_view word;
  std::int64_t value;
  bool plural_only;
};

constexpr DenominatorWord kDenominatorWords[] = {
    {"third", 3, false},          {"fourth", 4, false},           {"fifth", 5, false},
    {"sixth", 6, false},          {"seventh", 7, false},          {"eighth", 8, false},
    {"ninth", 9, false},          {"tenth", 10, false},           {"eleventh", 11, false},
    {"twelfth", 12, false},       {"thirteenth", 13, false},      {"fourteenth", 14, false},
    {"fifteenth", 15, false},     {"sixteenth", 16, false},       {"seventeenth", 17, false},
    {"eighteenth", 18, false},    {"nineteenth", 19, false},      {"twentieth", 20, false},
    {"thirtieth", 30, false},     {"fortieth", 40, false},        {"fiftieth", 50, false},
    {"sixtieth", 60, false},      {"seventieth", 70, false},      {"eightieth", 80, false},
    {"ninetieth", 90, false},     {"hundredth", 100, true},       {"thousandth", 1000, true},
    {"millionth", 1000000, true}, {"billionth", 1000000000, true}};

std::optional<Denominator> read_denominator(std::string_view word) {
  if (word == "half") return Denominator{2, false};
  if (word == "halves") return Denominator{2, true};
  if (word == "quarter") return Denominator{4, false};
  if (word == "quarters") return Denominator{4, true};
  const bool plural = word.ends_with('s');
  const std::string_view stem = plural ? word.substr(0, word.size() - 1) : word;
  for (const DenominatorWord& entry : kDenominatorWords) {
    if (entry.word == stem && (plural || !entry.plural_only)) {
      return Denominator{entry.value, plural};
    }
  }
  return std::nullopt;
}

bool is_denominator_word(std::string_view word) { return read_denominator(word).has_value(); }

std::optional<std::string> simple_fraction(std::string_view numerator_text,
                                           const Denominator& denominator) {
  // "a half" alone is no fraction, but "and a half" after a whole number is one half.
  const auto numerator =
      numerator_text == "a" ? std::optional<std::int64_t>(1) : parse_cardinal_64(numerator_text);
  if (!numerator || *numerator <= 0) return std::nullopt;
  if (!denominator.plural && *numerator != 1) return std::nullopt;
  return int64_text(*numerator) + "/" + int64_text(denominator.value);
}

}  // namespace

std::optional<std::string> normalize_fraction(std::string_view text) {
  if (!last_word_may_be(text, is_denominator_word)) return std::nullopt;
  const std::string lowered = lowercase(text);
  const std::vector<std::string_view> words = split_whitespace(lowered);
  if (words.size() < 2) return std::nullopt;
  const auto denominator = read_denominator(words.back());
  if (!denominator) return std::nullopt;
  const std::string numerator_text = join_words(words, 0, words.size() - 1);
  if (parse_cardinal_64(numerator_text)) {
    if (numerator_text == "a") return std::nullopt;
    return simple_fraction(numerator_text, *denominator);
  }
  // A whole number, "and" and a fraction is a mixed number: "two and three quarters".
  const std::size_t and_at = numerator_text.rfind(" and ");
  if (and_at == std::string::npos) return std::nullopt;
  const auto whole = parse_cardinal_64(std::string_view(numerator_text).substr(0, and_at));
  if (!whole || *whole <= 0) return std::nullopt;
  const auto fraction =
      simple_fraction(std::string_view(numerator_text).substr(and_at + 5), *denominator);
  if (!fraction) return std::nullopt;
  return int64_text(*whole) + " " + *fraction;
}

}  // namespace textnorm
