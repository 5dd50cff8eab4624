#include "textnorm/src/tn/en/range.h"

#include <array>

#include "textnorm/src/lib/whitespace.h"
#include "textnorm/src/tn/en/ascii.h"
#include "textnorm/src/tn/en/cardinal.h"
#include "textnorm/src/tn/en/date.h"
#include "textnorm/src/tn/en/measure.h"
#include "textnorm/src/tn/en/money.h"
#include "textnorm/src/tn/en/number_words.h"
#include "textnorm/src/tn/en/time.h"

namespace textnorm {
namespace {

constexpr std::array<std::string_view, 5> kCurrencySigns = {"$", "£", "¥", "₩", "€"};

bool startsWithCurrencySign(std::string_view text) {
  for (std::string_view sign : kCurrencySigns) {
    if (text.starts_with(sign)) return true;
  }
  return false;
}

// An optional apostrophe, digits, then "s": "1980s", "'80s".
bool isDecade(std::string_view text) {
  if (!text.empty() && text.front() == '\'') text.remove_prefix(1);
  if (text.size() < 2 || text.back() != 's') return false;
  return all_ascii_digits(text.substr(0, text.size() - 1));
}

struct Sides {
  std::string_view left;
  std::string_view right;
};

// The trimmed sides of the first `separator`, when both are non-empty.
std::optional<Sides> splitAt(std::string_view text, char separator) {
  const std::size_t at = text.find(separator);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view left = trim_whitespace(text.substr(0, at));
  const std::string_view right = trim_whitespace(text.substr(at + 1));
  if (left.empty() || right.empty()) return std::nullopt;
  return Sides{left, right};
}

std::optional<std::string> joined(const std::optional<std::string>& left,
                                  const std::optional<std::string>& right,
                                  std::string_view separator) {
  if (!left || !right) return std::nullopt;
  return *left + std::string(separator) + *right;
}

// "555-0123" is a local telephone number, left to the digit groups: no end of a range is written
// with a leading zero. Without one, three digits and four may be either ("125-1500 words").
bool isTelephoneNumber(std::string_view left, std::string_view right) {
  return left.size() == 3 && right.size() == 4 && all_ascii_digits(left) &&
         all_ascii_digits(right) && (left.front() == '0' || right.front() == '0');
}

std::optional<std::string> hyphenRange(std::string_view left, std::string_view right) {
  if (isTelephoneNumber(left, right)) return std::nullopt;
  if (startsWithCurrencySign(left) && startsWithCurrencySign(right)) {
    return joined(tn_money(left), tn_money(right), " to ");
  }
  if (auto times = joined(tn_time(left), tn_time(right), " to ")) return times;
  if (const auto quantity = tn_measure(right)) return joined(tn_cardinal(left), quantity, " to ");
  if (isDecade(left) && isDecade(right)) return joined(tn_date(left), tn_date(right), " to ");
  if (left.size() == 4 && all_ascii_digits(left) && all_ascii_digits(right)) {
    const std::string start = year_words(static_cast<std::uint64_t>(*parse_whole_number(left)));
    if (right.size() == 4) {
      return start + " to " + year_words(static_cast<std::uint64_t>(*parse_whole_number(right)));
    }
    return joined(start, tn_cardinal(right), " to ");
  }
  // Two bare numbers may be a range, a score or an even split ("50-50"): the dash stays for the
  // voice to pause on.
  return joined(tn_cardinal(left), tn_cardinal(right), " - ");
}

}  // namespace

std::optional<std::string> tn_range(std::string_view span) {
  const std::string_view text = trim_whitespace(span);
  if (text.size() > 3 && text.starts_with("mid-")) {
    const auto date = tn_date(text.substr(4));
    if (!date) return std::nullopt;
    return "mid " + *date;
  }
  if (const auto sum = splitAt(text, '+')) {
    return joined(tn_cardinal(sum->left), tn_cardinal(sum->right), " plus ");
  }
  if (const auto product = splitAt(text, 'x')) {
    if (auto reading = joined(tn_cardinal(product->left), tn_cardinal(product->right), " by ")) {
      return reading;
    }
  }
  const auto sides = splitAt(text, '-');
  if (!sides) return std::nullopt;
  return hyphenRange(sides->left, sides->right);
}

}  // namespace textnorm
