#include "textnorm/src/tn/en/money.h"

#include <algorithm>
#include <array>
#include <utility>

#include "textnorm/src/lib/whitespace.h"
#include "textnorm/src/tn/en/ascii.h"
#include "textnorm/src/tn/en/number_words.h"

namespace textnorm {
namespace {

struct Currency {
  std::string_view sign;
  std::string_view majorSingular;
  std::string_view majorPlural;
  std::string_view minorSingular;
  std::string_view minorPlural;
};

constexpr std::array<Currency, 6> kCurrencies = {{
    {"US$", "us dollar", "us dollars", "cent", "cents"},
    {"$", "dollar", "dollars", "cent", "cents"},
    {"€", "euro", "euros", "cent", "cents"},
    {"£", "pound", "pounds", "penny", "pence"},
    {"¥", "yen", "yen", "sen", "sen"},
    {"₩", "won", "won", "jeon", "jeon"},
}};

constexpr std::array<std::string_view, 4> kMoneyMagnitudeWords = {"trillion", "billion", "million",
                                                                  "thousand"};

constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kMagnitudeAbbreviations = {
    {{"bn", "billion"}, {"mn", "million"}, {"tn", "trillion"}}};

struct RateUnit {
  std::string_view unit;
  std::string_view word;
};
constexpr std::array<RateUnit, 7> kRateUnits = {{{"d", "day"},
                                                 {"mo", "month"},
                                                 {"yr", "year"},
                                                 {"wk", "week"},
                                                 {"hr", "hour"},
                                                 {"sec", "second"},
                                                 {"min", "minute"}}};

bool isAmountCharacter(char c) { return is_ascii_digit(c) || c == ',' || c == '.'; }

std::string_view magnitudeOfLetter(char letter) {
  switch (ascii_lower(letter)) {
    case 'b':
      return "billion";
    case 'k':
      return "thousand";
    case 'm':
      return "million";
    case 't':
      return "trillion";
    default:
      return {};
  }
}

struct MoneyMagnitude {
  std::string_view number;
  std::string_view word;
};

std::optional<MoneyMagnitude> splitMoneyMagnitude(std::string_view amount) {
  const auto numberBefore = [&](std::size_t length) -> std::optional<std::string_view> {
    const std::string_view number = trim_whitespace_end(amount.substr(0, amount.size() - length));
    if (number.empty() || !std::all_of(number.begin(), number.end(), isAmountCharacter)) {
      return std::nullopt;
    }
    return number;
  };
  for (std::string_view word : kMoneyMagnitudeWords) {
    if (!amount.ends_with(word)) continue;
    if (const auto number = numberBefore(word.size())) return MoneyMagnitude{*number, word};
  }
  // The newspapers' abbreviations: "£1.2bn", "€3tn".
  for (const auto& [abbreviation, word] : kMagnitudeAbbreviations) {
    if (!amount.ends_with(abbreviation)) continue;
    if (const auto number = numberBefore(abbreviation.size())) return MoneyMagnitude{*number, word};
  }
  if (const std::string_view word = magnitudeOfLetter(amount.back()); !word.empty()) {
    if (const auto number = numberBefore(1)) return MoneyMagnitude{*number, word};
  }
  return std::nullopt;
}

std::optional<std::string> withMagnitude(const MoneyMagnitude& magnitude,
                                         const Currency& currency) {
  const std::string_view number = magnitude.number;
  const std::string tail =
      " " + std::string(magnitude.word) + " " + std::string(currency.majorPlural);
  if (const std::size_t point = number.find('.'); point != std::string_view::npos) {
    const std::string_view whole = number.substr(0, point);
    if (whole.empty() || !all_ascii_digits(whole)) return std::nullopt;
    const auto value = parse_signed_number(whole);
    if (!value) return std::nullopt;
    return number_to_words(*value) + " point " + digits_to_words(number.substr(point + 1)) + tail;
  }
  // Commas that do not separate thousands ("1,50") make no amount.
  const auto digits = strip_group_commas(number);
  if (!digits || !all_ascii_digits(*digits)) return std::nullopt;
  const auto value = parse_signed_number(*digits);
  if (!value) return std::nullopt;
  return number_to_words(*value) + tail;
}

std::optional<std::string> withoutMagnitude(std::string_view amount, const Currency& currency) {
  if (!std::all_of(amount.begin(), amount.end(), isAmountCharacter)) return std::nullopt;
  const std::size_t point = amount.find('.');
  // Commas that do not separate thousands ("€1,50") make no amount.
  const auto whole = strip_group_commas(amount.substr(0, point));
  if (!whole) return std::nullopt;
  const auto units = [&](std::int64_t value) {
    return value == 1 ? "one " + std::string(currency.majorSingular)
                      : money_amount_words(value) + " " + std::string(currency.majorPlural);
  };
  if (point == std::string_view::npos) {
    const auto value = parse_signed_number(*whole);
    if (!value) return std::nullopt;
    return money_amount_words(*value) + " " +
           std::string(*value == 1 ? currency.majorSingular : currency.majorPlural);
  }
  const std::string_view fraction = amount.substr(point + 1);
  // A comma after the cents closes the clause ("$19.99, today"), a point after the amount the
  // sentence ("then $2."): neither belongs to the amount.
  if (fraction.empty() || fraction.find(',') != std::string_view::npos) return std::nullopt;
  std::string_view significant = fraction;
  while (!significant.empty() && significant.back() == '0') significant.remove_suffix(1);
  if (significant.size() >= 3) {
    const std::string tail = digits_to_words(fraction) + " " + std::string(currency.majorPlural);
    if (whole->empty()) return "point " + tail;
    const auto value = parse_signed_number(*whole);
    if (!value) return std::nullopt;
    return money_amount_words(*value) + " point " + tail;
  }
  std::int64_t unitCount = 0;
  if (!whole->empty()) {
    const auto value = parse_signed_number(*whole);
    if (!value) return std::nullopt;
    unitCount = *value;
  }
  std::int64_t cents = 0;
  if (significant.size() == 1) {
    if (!is_ascii_digit(significant.front())) return std::nullopt;
    cents = 10 * (significant.front() - '0');
  } else if (significant.size() == 2) {
    if (!all_ascii_digits(significant)) return std::nullopt;
    cents = (significant[0] - '0') * 10 + (significant[1] - '0');
  }
  const std::string centsReading =
      cents == 1 ? "one " + std::string(currency.minorSingular)
                 : money_amount_words(cents) + " " + std::string(currency.minorPlural);
  if (unitCount != 0 && cents != 0) return units(unitCount) + " " + centsReading;
  if (cents == 0 && unitCount != 0) return units(unitCount);
  if (unitCount == 0 && cents != 0) return centsReading;
  return "zero " + std::string(currency.majorPlural);
}

}  // namespace

std::string money_amount_words(std::int64_t value) {
  if (value <= 0) return number_to_words(value);
  if (value < 1000) return number_to_words_and(static_cast<uint128>(value));
  const std::int64_t rest = value % 1000;
  const std::string head = number_to_words(value - rest);
  if (rest == 0) return head;
  if (rest >= 100) return head + " " + number_to_words_and(static_cast<uint128>(rest));
  return head + " and " + number_to_words(rest);
}

std::optional<std::string> tn_money(std::string_view span) {
  const std::string_view text = trim_whitespace(span);
  if (text.empty()) return std::nullopt;
  if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) {
    const std::string_view unit = trim_whitespace(text.substr(slash + 1));
    const auto rate = std::find_if(kRateUnits.begin(), kRateUnits.end(),
                                   [&](const RateUnit& r) { return r.unit == unit; });
    if (rate != kRateUnits.end()) {
      if (auto amount = tn_money(trim_whitespace(text.substr(0, slash)))) {
        return *amount + " per " + std::string(rate->word);
      }
    }
  }
  const auto currency = std::find_if(kCurrencies.begin(), kCurrencies.end(),
                                     [&](const Currency& c) { return text.starts_with(c.sign); });
  if (currency == kCurrencies.end()) return std::nullopt;
  const std::string_view amount = trim_whitespace(text.substr(currency->sign.size()));
  if (amount.empty()) return std::nullopt;
  if (const auto magnitude = splitMoneyMagnitude(amount))
    return withMagnitude(*magnitude, *currency);
  return withoutMagnitude(amount, *currency);
}

}  // namespace textnorm
