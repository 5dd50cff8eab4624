#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace textnorm {

// A quantity with its unit: "five kilograms" → "5 kg", "five kilometers per hour" → "5 km/h".
std::optional<std::string> normalize_measure(std::string_view text);

struct Quantity {
  std::string number;
  std::string unit;
};

// A lower-case "number unit" text.
std::optional<Quantity> parse_quantity(std::string_view text);

// The symbol of the unit words after "per", "square" or "cubic".
std::optional<std::string> unit_symbol(std::string_view text);

}  // namespace textnorm
