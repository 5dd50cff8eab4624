#include "textnorm/src/itn/en/measure.h"

#include <unordered_set>
#include <utility>

#include "textnorm/src/itn/en/cardinal.h"
#include "textnorm/src/itn/en/decimal.h"
#include "textnorm/src/itn/en/spoken_text.h"

namespace textnorm {
namespace {

struct SpokenUnit {
  std::string_view spoken;
  std::string_view written;
};

// Searched in order; the first suffix that ends the text wins, so longer forms come first.
// Symbols are written in their SI case, since the case carries the meaning ("mW" is a milliwatt,
// "mb" a millibit): kilo k, mega M, giga G, peta P, milli m; a unit named after a person
// (W, V, Hz, S) in capitals; the byte B, the bit b.
constexpr SpokenUnit kSpokenUnits[] = {
    {" kilo watt hours", "kWh"},
    {" giga watt hours", "GWh"},
    {" mega watt hours", "MWh"},
    {" watt hours", "Wh"},
    {" kilograms force", "kgf"},
    {" astronomical units", "au"},
    {" miles per hour", "mph"},
    {" kilometers per hour", "km/h"},
    {" square kilometers", "km²"},
    {" square kilometer", "km²"},
    {" square meters", "m²"},
    {" square meter", "m²"},
    {" square feet", "sq ft"},
    {" square foot", "sq ft"},
    {" square miles", "sq mi"},
    {" square mile", "sq mi"},
    {" cubic meters", "m³"},
    {" cubic meter", "m³"},
    {" cubic deci meters", "dm³"},
    {" cubic decimeters", "dm³"},
    {" peta bytes", "PB"},
    {" petabytes", "PB"},
    {" giga bytes", "GB"},
    {" gigabytes", "GB"},
    {" mega bytes", "MB"},
    {" megabytes", "MB"},
    {" kilo bytes", "kB"},
    {" kilobytes", "kB"},
    {" kilobits", "kb"},
    {" bytes", "B"},
    {" megawatts", "MW"},
    {" megawatt", "MW"},
    {" kilowatts", "kW"},
    {" kilowatt", "kW"},
    {" gigawatts", "GW"},
    {" watts", "W"},
    {" watt", "W"},
    {" horsepower", "hp"},
    {" gigabits per second", "Gbps"},
    {" gigabit per second", "Gbps"},
    {" megabits per second", "Mbps"},
    {" megabit per second", "Mbps"},
    {" degrees celsius", "°C"},
    {" degree celsius", "°C"},
    {" degrees fahrenheit", "°F"},
    {" degree fahrenheit", "°F"},
    {" kelvin", "K"},
    {" megahertz", "MHz"},
    {" kilohertz", "kHz"},
    {" hertz", "Hz"},
    {" milli volt", "mV"},
    {" millivolts", "mV"},
    {" volts", "V"},
    {" volt", "V"},
    {" mega siemens", "MS"},
    {" micrometers", "μm"},
    {" micrometer", "μm"},
    {" nanometers", "nm"},
    {" nanometer", "nm"},
    {" millimeters", "mm"},
    {" millimeter", "mm"},
    {" centimeters", "cm"},
    {" centimeter", "cm"},
    {" kilometers", "km"},
    {" kilometer", "km"},
    {" meters", "m"},
    {" meter", "m"},
    {" feet", "ft"},
    {" foot", "ft"},
    {" miles", "mi"},
    {" mile", "mi"},
    {" ounces", "oz"},
    {" ounce", "oz"},
    {" kilograms", "kg"},
    {" kilogram", "kg"},
    {" grams", "g"},
    {" gram", "g"},
    {" kilo liters", "kl"},
    {" milliliters", "ml"},
    {" milliliter", "ml"},
    {" liters", "l"},
    {" liter", "l"},
    {" c c", "cc"},
    {" hectares", "ha"},
    {" hectare", "ha"},
    {" hours", "h"},
    {" hour", "h"},
    {" lumens", "lm"},
    {" lumen", "lm"},
    {" percent", "%"},
};

constexpr SpokenUnit kUnitWords[] = {
    {"foot", "ft"},       {"feet", "ft"},        {"mile", "mi"},       {"miles", "mi"},
    {"hour", "h"},        {"hours", "h"},        {"gram", "g"},        {"grams", "g"},
    {"meter", "m"},       {"meters", "m"},       {"liter", "l"},       {"liters", "l"},
    {"litre", "l"},       {"litres", "l"},       {"second", "s"},      {"seconds", "s"},
    {"minute", "min"},    {"minutes", "min"},    {"hectare", "ha"},    {"hectares", "ha"},
    {"kilogram", "kg"},   {"kilograms", "kg"},   {"kilometer", "km"},  {"kilometers", "km"},
    {"decimeter", "dm"},  {"decimeters", "dm"},  {"deci meter", "dm"}, {"deci meters", "dm"},
    {"nanometer", "nm"},  {"nanometers", "nm"},  {"centimeter", "cm"}, {"centimeters", "cm"},
    {"millimeter", "mm"}, {"millimeters", "mm"}, {"micrometer", "μm"}, {"micrometers", "μm"},
    {"milliliter", "ml"}, {"milliliters", "ml"},
};

std::optional<std::string> measure_number(std::string_view text) {
  const std::string_view number = trim_whitespace(text);
  if (contains(number, " point ") || (number.size() > 5 && number.starts_with("point "))) {
    return normalize_decimal(number);
  }
  const auto value = parse_cardinal_64(number);
  if (!value) return std::nullopt;
  return int64_text(*value);
}

std::optional<std::string> number_before(std::string_view s, std::string_view suffix,
                                         std::string_view template_tail) {
  if (s.size() < suffix.size() || !s.ends_with(suffix)) return std::nullopt;
  const auto number = measure_number(s.substr(0, s.size() - suffix.size()));
  if (!number) return std::nullopt;
  return *number + std::string(template_tail);
}

std::optional<std::string> per_power(std::string_view s, std::string_view separator,
                                     std::string_view power) {
  const std::size_t at = s.find(separator);
  if (at == std::string_view::npos) return std::nullopt;
  const auto number = measure_number(s.substr(0, at));
  const auto unit = unit_symbol(s.substr(at + separator.size()));
  if (!number || !unit) return std::nullopt;
  return *number + " /" + *unit + std::string(power);
}

std::optional<std::string> per_unit(std::string_view s) {
  const std::size_t at = s.find(" per ");
  if (at == std::string_view::npos) return std::nullopt;
  const auto quantity = parse_quantity(s.substr(0, at));
  const auto unit = unit_symbol(s.substr(at + 5));
  if (!quantity || !unit) return std::nullopt;
  return quantity->number + " " + quantity->unit + "/" + *unit;
}

std::optional<std::pair<std::string_view, std::string>> powered_unit(std::string_view text,
                                                                     std::string_view word,
                                                                     std::string_view power) {
  const std::size_t at = text.rfind(word);
  if (at == std::string_view::npos) return std::nullopt;
  const auto symbol = unit_symbol(text.substr(at + word.size()));
  if (!symbol) return std::pair<std::string_view, std::string>{text.substr(0, at), ""};
  std::string unit;
  if (power == "²" && *symbol == "ft") {
    unit = "sq ft";
  } else if (power == "²" && *symbol == "mi") {
    unit = "sq mi";
  } else {
    unit = *symbol + std::string(power);
  }
  return std::pair<std::string_view, std::string>{text.substr(0, at), unit};
}

std::string_view last_word_of(std::string_view text) {
  const std::size_t space = text.rfind(' ');
  return space == std::string_view::npos ? text : text.substr(space + 1);
}

// Every measure ends in the last word of a unit, as the tables spell it or as unit_symbol also
// takes it, without its plural "s".
bool may_end_measure(std::string_view word) {
  static const std::unordered_set<std::string_view> lastWords = [] {
    std::unordered_set<std::string_view> words;
    for (const SpokenUnit& entry : kSpokenUnits) {
      std::string_view singular = entry.spoken;
      while (singular.ends_with('s')) singular.remove_suffix(1);
      words.insert(last_word_of(entry.spoken));
      words.insert(last_word_of(singular));
    }
    for (const SpokenUnit& entry : kUnitWords) words.insert(last_word_of(entry.spoken));
    return words;
  }();
  return lastWords.contains(word);
}

}  // namespace

std::optional<Quantity> parse_quantity(std::string_view text) {
  std::string_view rest = text;
  bool minus = false;
  if (rest.size() > 5 && rest.starts_with("minus ")) {
    minus = true;
    rest.remove_prefix(6);
  }
  std::string_view number_text;
  std::string unit;
  if (rest.size() > 14 && rest.ends_with(" miles per hour")) {
    number_text = rest.substr(0, rest.size() - 15);
    unit = "mph";
  } else if (contains(rest, " square ") || contains(rest, " cubic ")) {
    const bool square = contains(rest, " square ");
    const auto powered =
        square ? powered_unit(rest, " square ", "²") : powered_unit(rest, " cubic ", "³");
    if (!powered || powered->second.empty()) return std::nullopt;
    number_text = powered->first;
    unit = powered->second;
  } else {
    const SpokenUnit* found = nullptr;
    for (const SpokenUnit& entry : kSpokenUnits) {
      if (rest.ends_with(entry.spoken)) {
        found = &entry;
        break;
      }
    }
    if (!found) return std::nullopt;
    number_text = rest.substr(0, rest.size() - found->spoken.size());
    unit = found->written;
  }
  const auto number = measure_number(number_text);
  if (!number) return std::nullopt;
  return Quantity{(minus ? "-" : "") + *number, unit};
}

std::optional<std::string> unit_symbol(std::string_view text) {
  const std::string_view unit = trim_whitespace(text);
  for (const SpokenUnit& entry : kSpokenUnits) {
    const std::string_view spoken = entry.spoken.substr(1);
    std::string_view singular = spoken;
    while (singular.ends_with('s')) singular.remove_suffix(1);
    if (spoken == unit || singular == unit) return std::string(entry.written);
  }
  for (const SpokenUnit& entry : kUnitWords) {
    if (entry.spoken == unit) return std::string(entry.written);
  }
  return std::nullopt;
}

std::optional<std::string> normalize_measure(std::string_view text) {
  if (!last_word_may_be(text, may_end_measure)) return std::nullopt;
  const std::string lowered = lowercase(trim_whitespace(text));
  const std::string_view s = lowered;
  std::optional<std::string> written;
  if (s.ends_with(" miles per hour")) {
    written = number_before(s, " miles per hour", " mph");
  } else if (s.ends_with(" kilograms force per square centimeter")) {
    written = number_before(s, " kilograms force per square centimeter", " kgf/cm²");
  } else if (contains(s, " per square ")) {
    written = per_power(s, " per square ", "²");
  } else if (contains(s, " per cubic ")) {
    written = per_power(s, " per cubic ", "³");
  } else if (contains(s, " per ")) {
    written = per_unit(s);
  }
  if (written) return written;
  const auto quantity = parse_quantity(s);
  if (!quantity) return std::nullopt;
  return quantity->number + " " + quantity->unit;
}

}  // namespace textnorm
