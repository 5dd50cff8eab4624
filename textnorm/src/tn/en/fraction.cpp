#include "textnorm/src/tn/en/fraction.h"

#include <algorithm>

#include "textnorm/src/lib/whitespace.h"
#include "textnorm/src/tn/en/ascii.h"
#include "textnorm/src/tn/en/number_words.h"
#include "textnorm/src/tn/en/ordinal.h"

namespace textnorm {
namespace {

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

std::string_view withoutOrdinalSuffix(std::string_view denominator) {
  if (denominator.size() <= 2) return denominator;
  std::string suffix(denominator.substr(denominator.size() - 2));
  std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  if (suffix != "st" && suffix != "nd" && suffix != "rd" && suffix != "th") return denominator;
  const std::string_view digits = denominator.substr(0, denominator.size() - 2);
  return all_ascii_digits(digits) ? digits : denominator;
}

}  // namespace

std::optional<std::string> fraction_words(std::string_view text, bool mixed) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto numerator = parse_signed_number(trim_whitespace(text.substr(0, slash)));
  const auto denominator =
      parse_signed_number(withoutOrdinalSuffix(trim_whitespace(text.substr(slash + 1))));
  if (!numerator || !denominator) return std::nullopt;
  const std::int64_t n = *numerator;
  const std::int64_t d = *denominator;
  const std::string count = number_to_words(n);
  if (d == 1) return count + " over one";
  if (n == 1 && mixed && d == 2) return "a half";
  if (d >= 2 && d <= 4) {
    static constexpr std::string_view kSingular[] = {"half", "third", "quarter"};
    static constexpr std::string_view kPlural[] = {"halves", "thirds", "quarters"};
    return count + " " + std::string(n == 1 ? kSingular[d - 2] : kPlural[d - 2]);
  }
  // A power of ten is spoken without its "one": three hundredths, not three one hundredths.
  std::string denominatorWords = ordinal_words(d);
  if (denominatorWords.starts_with("one ") && denominatorWords.find(' ', 4) == std::string::npos) {
    denominatorWords.erase(0, 4);
  }
  return count + " " + denominatorWords + (n == 1 ? "" : "s");
}

std::optional<std::string> tn_fraction(std::string_view span) {
  const std::string_view trimmed = trim_whitespace(span);
  if (trimmed.find('/') == std::string_view::npos) return std::nullopt;
  const std::string text = replaceAll(replaceAll(std::string(trimmed), " /", "/"), "/ ", "/");
  const std::size_t space = text.find(' ');
  if (space == std::string::npos) return fraction_words(text, false);
  const std::string_view view = text;
  const auto whole = parse_signed_number(trim_whitespace(view.substr(0, space)));
  if (!whole) return std::nullopt;
  const auto fraction = fraction_words(trim_whitespace(view.substr(space + 1)), true);
  if (!fraction) return std::nullopt;
  return number_to_words(*whole) + " and " + *fraction;
}

}  // namespace textnorm
