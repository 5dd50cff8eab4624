#include "textnorm/src/itn/en/money.h"

#include "textnorm/src/itn/en/cardinal.h"
#include "textnorm/src/itn/en/spoken_text.h"

namespace textnorm {
namespace {

std::string_view strip_trailing(std::string_view text, std::string_view suffix) {
  while (!suffix.empty() && text.ends_with(suffix)) text.remove_suffix(suffix.size());
  return text;
}

std::vector<std::string_view> split_at_every(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, start)) {
    parts.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  parts.push_back(text.substr(start));
  return parts;
}

// "w point digits", split at every " point " into exactly two readable parts.
std::optional<std::string> whole_point_digits(std::string_view amount) {
  const std::vector<std::string_view> parts = split_at_every(amount, " point ");
  if (parts.size() != 2) return std::nullopt;
  const auto whole = parse_cardinal_64(parts[0]);
  const auto digits = digit_words_to_string(parts[1]);
  if (!whole || !digits) return std::nullopt;
  return int64_text(*whole) + "." + *digits;
}

std::string two_digit_cents(std::int64_t cents) {
  return (cents < 10 ? "0" : "") + int64_text(cents);
}

struct ScaledCurrency {
  std::string_view suffix;
  std::string_view scale;
  std::string_view currency;
};

// Spelled out whole so that a span is matched without building its suffixes each time.
constexpr ScaledCurrency kScaledAsianCurrencies[] = {
    {" trillion won", "trillion", "won"},   {" billion won", "billion", "won"},
    {" million won", "million", "won"},     {" trillion yen", "trillion", "yen"},
    {" billion yen", "billion", "yen"},     {" million yen", "million", "yen"},
    {" trillion yuan", "trillion", "yuan"}, {" billion yuan", "billion", "yuan"},
    {" million yuan", "million", "yuan"},
};

constexpr ScaledCurrency kScaledDollars[] = {
    {" trillion dollars", "trillion", "dollars"},
    {" billion dollars", "billion", "dollars"},
    {" million dollars", "million", "dollars"},
};

std::optional<std::string> asian_currency_with_scale(std::string_view lowered) {
  for (const auto& [suffix, scale, currency] : kScaledAsianCurrencies) {
    if (!lowered.ends_with(suffix)) continue;
    const std::string_view amount = strip_trailing(lowered, suffix);
    const std::string written_scale(scale);
    if (currency == "yuan") {
      if (contains(amount, " point ")) {
        if (const auto decimal = whole_point_digits(amount)) {
          return *decimal + " " + written_scale + " yuan";
        }
      }
      if (const auto value = parse_cardinal_64(amount)) {
        return int64_text(*value) + " " + written_scale + " yuan";
      }
      return std::nullopt;
    }
    const auto value = parse_cardinal_64(amount);
    if (!value) return std::nullopt;
    return std::string(currency == "won" ? "₩" : "¥") + int64_text(*value) + " " + written_scale;
  }
  return std::nullopt;
}

std::optional<std::string> dollars_with_scale(std::string_view trimmed, std::string_view lowered) {
  for (const auto& [suffix, scale, currency] : kScaledDollars) {
    if (!lowered.ends_with(suffix)) continue;
    // The scale word keeps the speaker's capitals, cut from the span at the same place.
    if (lowered.size() != trimmed.size()) return std::nullopt;
    const std::string word(trimmed.substr(trimmed.size() - 8 - scale.size(), scale.size()));
    const std::string_view amount = lowered.substr(0, lowered.size() - suffix.size());
    if (contains(amount, " point ")) {
      const auto decimal = whole_point_digits(amount);
      if (!decimal) return std::nullopt;
      return "$" + *decimal + " " + word;
    }
    const auto value = parse_cardinal_64(amount);
    if (!value) return std::nullopt;
    return "$" + int64_text(*value) + " " + word;
  }
  return std::nullopt;
}

std::optional<std::string> dollars_with_point(std::string_view lowered) {
  if (lowered.ends_with(" dollars") && contains(lowered, " point ")) {
    const std::string_view amount = strip_trailing(lowered, " dollars");
    const std::size_t point = amount.find(" point ");
    if (point == std::string_view::npos) return std::nullopt;
    const std::string_view whole_text = amount.substr(0, point);
    std::string whole;
    if (!whole_text.empty()) {
      const auto value = parse_cardinal_64(whole_text);
      if (!value) return std::nullopt;
      whole = int64_text(*value);
    }
    const auto digits = digit_words_to_string(amount.substr(point + 7));
    if (!digits || digits->empty()) return std::nullopt;
    return "$" + whole + "." + *digits;
  }
  if (lowered.starts_with("point ") && lowered.ends_with(" dollars") && lowered.size() >= 14) {
    const auto digits = digit_words_to_string(lowered.substr(6, lowered.size() - 14));
    if (!digits || digits->empty()) return std::nullopt;
    return "$." + *digits;
  }
  return std::nullopt;
}

// Cents are below a dollar: "two dollars and one hundred cents" is no amount.
std::optional<std::string> dollars_and_cents_text(std::string_view dollars_text,
                                                  std::string_view cents_text) {
  const auto dollars = parse_cardinal_64(dollars_text);
  const auto cents = parse_cardinal_64(cents_text);
  if (!dollars || !cents || *cents > 99) return std::nullopt;
  return "$" + int64_text(*dollars) + "." + two_digit_cents(*cents);
}

std::optional<std::string> dollars_and_cents(std::string_view lowered) {
  for (const std::string_view separator :
       {" united states dollars and ", " dollar and ", " dollars and "}) {
    const std::size_t at = lowered.find(separator);
    if (at == std::string_view::npos) continue;
    const std::string_view rest = lowered.substr(at + separator.size());
    if (!rest.ends_with(" cents") && !rest.ends_with(" cent")) continue;
    const std::string_view cents = strip_trailing(strip_trailing(rest, " cents"), " cent");
    return dollars_and_cents_text(lowered.substr(0, at), cents);
  }
  // "one dollar fifty cents" as "five dollars twenty cents": the written-to-spoken side says a
  // single dollar so, and its cents are no amount of their own.
  std::string_view separator = " dollars ";
  std::size_t at = lowered.find(separator);
  if (at == std::string_view::npos) {
    separator = " dollar ";
    at = lowered.find(separator);
  }
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view dollars = lowered.substr(0, at);
  std::string_view rest = lowered.substr(at + separator.size());
  if (rest.ends_with(" cents") || rest.ends_with(" cent")) {
    return dollars_and_cents_text(dollars, strip_trailing(strip_trailing(rest, " cents"), " cent"));
  }
  // "five dollars and twenty": the "and" joins the amounts and is no part of the cents.
  if (rest.starts_with("and ")) rest.remove_prefix(4);
  const auto cents = parse_cardinal_64(rest);
  if (!cents || *cents < 1 || *cents > 99) return std::nullopt;
  const auto whole = parse_cardinal_64(dollars);
  if (!whole) return std::nullopt;
  return "$" + int64_text(*whole) + "." + two_digit_cents(*cents);
}

std::optional<std::string> whole_dollars(std::string_view lowered) {
  if (lowered == "one dollar") return "$1";
  std::string_view amount;
  if (lowered.ends_with(" dollar")) {
    amount = strip_trailing(lowered, " dollar");
  } else if (lowered.ends_with(" dollars")) {
    amount = strip_trailing(lowered, " dollars");
  } else {
    return std::nullopt;
  }
  const auto value = parse_dollar_amount(amount);
  if (!value) return std::nullopt;
  return "$" + int64_text(*value);
}

std::optional<std::string> cents_alone(std::string_view lowered) {
  if (lowered == "one cent") return "$0.01";
  if (!lowered.ends_with(" cents")) return std::nullopt;
  const auto cents = parse_cardinal_64(strip_trailing(lowered, " cents"));
  if (!cents || *cents > 99) return std::nullopt;
  return "$0." + two_digit_cents(*cents);
}

// Every amount ends in its currency, or in the cents number after "dollars".
bool may_end_amount(std::string_view word) {
  for (const std::string_view currency :
       {"dollar", "dollars", "cent", "cents", "won", "yen", "yuan"}) {
    if (word == currency) return true;
  }
  return may_be_number_word(word);
}

}  // namespace

std::optional<std::string> normalize_money(std::string_view text) {
  if (!last_word_may_be(text, may_end_amount)) return std::nullopt;
  const std::string_view trimmed = trim_whitespace(text);
  const std::string lowered = lowercase(trimmed);
  if (lowered == "one dollars") return std::nullopt;
  if (auto written = asian_currency_with_scale(lowered)) return written;
  if (auto written = dollars_with_scale(trimmed, lowered)) return written;
  if (auto written = dollars_with_point(lowered)) return written;
  if (auto written = dollars_and_cents(lowered)) return written;
  if (auto written = whole_dollars(lowered)) return written;
  return cents_alone(lowered);
}

std::optional<std::int64_t> parse_dollar_amount(std::string_view text) {
  const std::vector<std::string_view> words = split_whitespace(text);
  if (words.size() >= 2) {
    if (words.back() == "hundred") {
      const auto hundreds = parse_cardinal_64(join_words(words, 0, words.size() - 1));
      std::int64_t amount = 0;
      if (hundreds && !__builtin_mul_overflow(*hundreds, std::int64_t{100}, &amount)) {
        return amount;
      }
    }
    const auto digit = digit_word_value(words[0]);
    if (digit && *digit != '0') {
      const auto rest = parse_cardinal_64(join_words(words, 1, words.size()));
      if (rest && *rest >= 10 && *rest <= 99) return (*digit - '0') * 100 + *rest;
    }
  }
  return parse_cardinal_64(text);
}

std::optional<std::string> digit_words_to_string(std::string_view text) {
  std::string digits;
  for (const std::string_view word : split_whitespace(text)) {
    const auto digit = digit_word_value(word);
    if (!digit) return std::nullopt;
    digits += *digit;
  }
  return digits;
}

}  // namespace textnorm
