#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/textnorm/grammars/rules.h"

namespace textnorm::grammars {

// A unit of measure as written after a number, and its words for one and for more.
struct MeasureUnit {
  std::string written;
  std::string one;
  std::string several;
  // Written only after a space ("5 s"): without one the letters would be read too often where
  // they mean something else ("the 1990s").
  bool spaced = false;
};

// The units of a language's "measures" list (resources/grammars/<language>/measures.tsv): the
// unit as written, its words for one, its words for more, and "spaced" where it must follow a
// space.
std::vector<MeasureUnit> readMeasureUnits(std::string_view language);

// A quantity and its unit, with or without a space between them: "5 kg" five kilograms, "1 kg"
// one kilogram, "-5 °C" minus five degrees Celsius. `quantity` reads a quantity and writes its
// words; the quantities `one` reads (an acceptor of written quantities: "1" in English) take the
// unit's words for one (none where `one` reads nothing). `between` is written between the
// quantity's words and the unit's.
Rule measures(const Rule& quantity, const Rule& one, const std::vector<MeasureUnit>& units,
              std::string_view between);

// The same before the noun they describe, joined to it by a silent hyphen: "a 5-km race" a five
// kilometer race, the unit said as for one.
Rule measuresBeforeNouns(const Rule& quantity, const std::vector<MeasureUnit>& units,
                         std::string_view between);

}  // namespace textnorm::grammars
