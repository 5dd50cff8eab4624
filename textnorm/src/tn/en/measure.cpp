#include "textnorm/src/tn/en/measure.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <vector>

#include "textnorm/src/lib/whitespace.h"
#include "textnorm/src/tn/en/ascii.h"
#include "textnorm/src/tn/en/number_words.h"

namespace textnorm {
namespace {

struct Unit {
  std::string_view key;
  std::string_view singular;
  std::string_view plural;
};

constexpr std::array<Unit, 56> kUnits = {{
    {"mm", "millimeter", "millimeters"},
    {"cm", "centimeter", "centimeters"},
    {"m", "meter", "meters"},
    {"km", "kilometer", "kilometers"},
    {"in", "inch", "inches"},
    {"ft", "foot", "feet"},
    {"yd", "yard", "yards"},
    {"mi", "mile", "miles"},
    {"mg", "milligram", "milligrams"},
    {"g", "gram", "grams"},
    {"kg", "kilogram", "kilograms"},
    {"lb", "pound", "pounds"},
    {"lbs", "pound", "pounds"},
    {"oz", "ounce", "ounces"},
    {"t", "ton", "tons"},
    {"ml", "milliliter", "milliliters"},
    {"l", "liter", "liters"},
    {"L", "liter", "liters"},
    {"gal", "gallon", "gallons"},
    {"km/h", "kilometer per hour", "kilometers per hour"},
    {"kmh", "kilometer per hour", "kilometers per hour"},
    {"kph", "kilometer per hour", "kilometers per hour"},
    {"mph", "mile per hour", "miles per hour"},
    {"m/s", "meter per second", "meters per second"},
    {"mbps", "megabit per second", "megabits per second"},
    {"gbps", "gigabit per second", "gigabits per second"},
    {"kbps", "kilobit per second", "kilobits per second"},
    {"s", "second", "seconds"},
    {"sec", "second", "seconds"},
    {"min", "minute", "minutes"},
    {"h", "hour", "hours"},
    {"hr", "hour", "hours"},
    {"hrs", "hour", "hours"},
    {"°C", "degree Celsius", "degrees Celsius"},
    {"C", "degree Celsius", "degrees Celsius"},
    {"°F", "degree Fahrenheit", "degrees Fahrenheit"},
    {"F", "degree Fahrenheit", "degrees Fahrenheit"},
    {"°K", "kelvin", "kelvin"},
    {"KB", "kilobyte", "kilobytes"},
    {"MB", "megabyte", "megabytes"},
    {"GB", "gigabyte", "gigabytes"},
    {"TB", "terabyte", "terabytes"},
    {"sq ft", "square foot", "square feet"},
    {"sq m", "square meter", "square meters"},
    {"sq km", "square kilometer", "square kilometers"},
    {"mm³", "cubic millimeter", "cubic millimeters"},
    {"cm³", "cubic centimeter", "cubic centimeters"},
    {"m³", "cubic meter", "cubic meters"},
    {"km³", "cubic kilometer", "cubic kilometers"},
    {"Hz", "hertz", "hertz"},
    {"kHz", "kilohertz", "kilohertz"},
    {"MHz", "megahertz", "megahertz"},
    {"GHz", "gigahertz", "gigahertz"},
    {"psi", "p s i", "p s i"},
    {"atm", "atmosphere", "atmospheres"},
    {"%", "percent", "percent"},
}};

struct Dimension {
  std::string_view suffix;
  std::string_view spoken;
};

constexpr std::array<Dimension, 12> kDimensions = {{
    {"m2", "square meters"},
    {"m²", "square meters"},
    {"m3", "cubic meters"},
    {"m³", "cubic meters"},
    {"km2", "square kilometers"},
    {"km²", "square kilometers"},
    {"cm2", "square centimeters"},
    {"cm²", "square centimeters"},
    {"mm2", "square millimeters"},
    {"mm²", "square millimeters"},
    {"ft2", "square feet"},
    {"km3", "cubic kilometers"},
}};

const Unit* unitFor(std::string_view key) {
  const auto found =
      std::find_if(kUnits.begin(), kUnits.end(), [&](const Unit& unit) { return unit.key == key; });
  return found == kUnits.end() ? nullptr : &*found;
}

// A whole number written with thousands separators or without.
std::optional<uint128> groupedWholeNumber(std::string_view text) {
  const auto digits = strip_group_commas(text);
  if (!digits) return std::nullopt;
  return parse_whole_number(*digits);
}

// "2.5-inch", "1.5x": a decimal read digit by digit after the point, then the word as written,
// or the multiplier's "x".
std::optional<std::string> decimalJoinedToWord(std::string_view text) {
  std::string_view number;
  std::string_view word;
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    number = text.substr(0, dash);
    word = text.substr(dash + 1);
    if (word.empty()) return std::nullopt;
  } else {
    if (text.back() != 'x' && text.back() != 'X') return std::nullopt;
    number = text.substr(0, text.size() - 1);
    word = "x";
  }
  if (!std::all_of(word.begin(), word.end(), is_ascii_letter)) return std::nullopt;
  const std::size_t point = number.find('.');
  if (point == std::string_view::npos) return std::nullopt;
  const std::string_view fraction = number.substr(point + 1);
  if (fraction.empty() || !all_ascii_digits(fraction)) return std::nullopt;
  const auto whole = groupedWholeNumber(number.substr(0, point));
  if (!whole) return std::nullopt;
  return number_to_words_and(*whole) + " point " + digits_to_words(fraction) + " " +
         std::string(word);
}

// "10x20 m2".
std::optional<std::string> dimensions(std::string_view text) {
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view suffix = text.substr(space + 1);
  const auto dimension = std::find_if(kDimensions.begin(), kDimensions.end(),
                                      [&](const Dimension& d) { return d.suffix == suffix; });
  if (dimension == kDimensions.end()) return std::nullopt;
  const std::string_view sides = text.substr(0, space);
  const std::size_t cross = sides.find_first_of("xX");
  if (cross == std::string_view::npos || cross == 0 || cross + 1 == sides.size()) {
    return std::nullopt;
  }
  const auto first = parse_whole_number(sides.substr(0, cross));
  const auto second = parse_whole_number(sides.substr(cross + 1));
  if (!first || !second) return std::nullopt;
  return number_to_words_and(*first) + " by " + number_to_words_and(*second) + " " +
         std::string(dimension->spoken);
}

// The words of a number part before a unit, and whether the unit takes its singular.
struct NumberReading {
  std::string words;
  bool singular = false;
};

std::optional<NumberReading> scaledNumber(std::string_view number) {
  const std::size_t lastSpace = number.find_last_of(" \t\n\v\f\r");
  if (lastSpace == std::string_view::npos) return std::nullopt;
  std::string scale(number.substr(lastSpace + 1));
  std::transform(scale.begin(), scale.end(), scale.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  if (scale != "thousand" && scale != "million" && scale != "billion" && scale != "trillion") {
    return std::nullopt;
  }
  const auto value = groupedWholeNumber(trim_whitespace(number.substr(0, lastSpace)));
  if (!value) return std::nullopt;
  return NumberReading{number_to_words_and(*value) + " " + scale, false};
}

std::optional<NumberReading> plainNumber(std::string_view number) {
  const bool negative = !number.empty() && number.front() == '-';
  if (negative) number = trim_whitespace(number.substr(1));
  const auto stripped = strip_group_commas(number);
  if (!stripped || stripped->empty()) return std::nullopt;
  const std::string_view digits = *stripped;
  if (!std::all_of(digits.begin(), digits.end(),
                   [](char c) { return c == '.' || is_ascii_digit(c); })) {
    return std::nullopt;
  }
  const std::string_view sign = negative ? "minus " : "";
  if (const std::size_t point = digits.find('.'); point != std::string_view::npos) {
    const std::string_view whole = digits.substr(0, point);
    std::int64_t value = 0;
    if (!whole.empty()) {
      const auto [end, error] = std::from_chars(whole.data(), whole.data() + whole.size(), value);
      if (error != std::errc() || end != whole.data() + whole.size()) return std::nullopt;
    }
    return NumberReading{std::string(sign) + number_to_words_and(static_cast<uint128>(value)) +
                             " point " + digits_to_words(digits.substr(point + 1)),
                         false};
  }
  const auto value = parse_whole_number(digits);
  if (!value) return std::nullopt;
  return NumberReading{std::string(sign) + number_to_words_and(*value), *value == 1};
}

// "5 km", "2 million km", "-0.5 °C".
std::optional<std::string> numberAndUnit(std::string_view text) {
  std::vector<const Unit*> candidates;
  for (const Unit& unit : kUnits) {
    if (unit_suffix_matches(text, unit.key)) candidates.push_back(&unit);
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Unit* a, const Unit* b) { return a->key.size() > b->key.size(); });
  for (const Unit* unit : candidates) {
    const std::string_view number = trim_whitespace(text.substr(0, text.size() - unit->key.size()));
    if (number.empty()) continue;
    // "1990 s" is a decade, not seconds.
    if (unit->key == "s" && number.size() == 4 && all_ascii_digits(number) &&
        number.back() == '0') {
      continue;
    }
    auto reading = scaledNumber(number);
    if (!reading) reading = plainNumber(number);
    if (!reading) continue;
    return reading->words + " " + std::string(reading->singular ? unit->singular : unit->plural);
  }
  return std::nullopt;
}

// "60 mi/h", "100/s".
std::optional<std::string> quantityPerUnit(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const Unit* unit = unitFor(trim_whitespace(text.substr(slash + 1)));
  if (unit == nullptr) return std::nullopt;
  const std::string_view left = trim_whitespace(text.substr(0, slash));
  std::optional<std::string> reading = tn_measure(left);
  if (!reading) {
    const auto value = groupedWholeNumber(left);
    if (!value) return std::nullopt;
    reading = number_to_words_and(*value);
  }
  return *reading + " per " + std::string(unit->singular);
}

}  // namespace

bool unit_suffix_matches(std::string_view text, std::string_view key) {
  if (!text.ends_with(key)) return false;
  if (text.size() == key.size()) return true;
  const char before = text[text.size() - key.size() - 1];
  if (key.size() == 1 && is_ascii_letter(key.front())) return before == ' ';
  return before == ' ' || is_ascii_digit(before);
}

std::optional<std::string> tn_measure(std::string_view span) {
  const std::string_view text = trim_whitespace(span);
  if (text.empty()) return std::nullopt;
  if (auto reading = decimalJoinedToWord(text)) return reading;
  if (auto reading = dimensions(text)) return reading;
  if (auto reading = numberAndUnit(text)) return reading;
  return quantityPerUnit(text);
}

}  // namespace textnorm
