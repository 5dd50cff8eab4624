#include "textnorm/src/tn/en/ordinal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>
#include <vector>

#include "textnorm/src/lib/ordinal_suffix.h"
#include "textnorm/src/lib/whitespace.h"
#include "textnorm/src/tn/en/number_words.h"

namespace textnorm {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 32> kOrdinals = {{
    {"one", "first"},
    {"two", "second"},
    {"three", "third"},
    {"four", "fourth"},
    {"five", "fifth"},
    {"six", "sixth"},
    {"seven", "seventh"},
    {"eight", "eighth"},
    {"nine", "ninth"},
    {"ten", "tenth"},
    {"eleven", "eleventh"},
    {"twelve", "twelfth"},
    {"thirteen", "thirteenth"},
    {"fourteen", "fourteenth"},
    {"fifteen", "fifteenth"},
    {"sixteen", "sixteenth"},
    {"seventeen", "seventeenth"},
    {"eighteen", "eighteenth"},
    {"nineteen", "nineteenth"},
    {"twenty", "twentieth"},
    {"thirty", "thirtieth"},
    {"forty", "fortieth"},
    {"fifty", "fiftieth"},
    {"sixty", "sixtieth"},
    {"seventy", "seventieth"},
    {"eighty", "eightieth"},
    {"ninety", "ninetieth"},
    {"hundred", "hundredth"},
    {"thousand", "thousandth"},
    {"million", "millionth"},
    {"billion", "billionth"},
    {"trillion", "trillionth"},
}};

}  // namespace

std::string ordinalize_words(std::string_view words) {
  const std::vector<std::string_view> split = split_whitespace(words);
  if (split.empty()) return std::string(words);
  const auto found = std::find_if(kOrdinals.begin(), kOrdinals.end(),
                                  [&](const auto& row) { return row.first == split.back(); });
  if (found == kOrdinals.end()) return std::string(words) + "th";
  std::string text;
  for (std::size_t i = 0; i + 1 < split.size(); ++i) {
    text += split[i];
    text += ' ';
  }
  text += found->second;
  return text;
}

std::string ordinal_words(std::int64_t value) { return ordinalize_words(number_to_words(value)); }

std::optional<std::string> tn_ordinal(std::string_view span) {
  const std::string_view text = trim_whitespace(span);
  if (text.size() <= 2) return std::nullopt;
  const std::string_view suffix = text.substr(text.size() - 2);
  if (suffix != "st" && suffix != "nd" && suffix != "rd" && suffix != "th") return std::nullopt;
  // Commas that do not separate thousands ("1,0th") make no number.
  const auto digits = strip_group_commas(text.substr(0, text.size() - 2));
  if (!digits || digits->empty() || digits->find('.') != std::string::npos) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits->data(), digits->data() + digits->size(), value);
  if (error != std::errc() || end != digits->data() + digits->size() || digits->front() == '-' ||
      digits->front() == '+') {
    return std::nullopt;
  }
  if (suffix == ordinal_suffix(value)) return ordinal_words(value);
  const std::string number = value <= 99 ? number_to_words(value) : digits_to_words(*digits);
  return number + " " + std::string(suffix);
}

}  // namespace textnorm
