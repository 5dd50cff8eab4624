#include "tools/textnorm/grammars/measures.h"

#include <fst/arc-map.h>
#include <fst/project.h>

#include "tools/textnorm/grammars/english_numbers.h"  // optionally
#include "tools/textnorm/grammars/token_boundaries.h"
#include "tools/textnorm/grammars/word_lists.h"

namespace textnorm::grammars {
namespace {

// The spaces written between a number and its unit.
Rule unitSpace() { return removing(oneOf({" ", "\u00A0", "\u202F"})); }

Rule unitsSaid(const std::vector<MeasureUnit>& units, bool one, std::string_view between) {
  std::vector<Rule> said;
  for (const auto& unit : units) {
    const auto words = std::string(between) + (one ? unit.one : unit.several);
    const auto written = cross(unit.written, words);
    said.push_back(unit.spaced ? concat({unitSpace(), written})
                               : concat({optionally(unitSpace()), written}));
  }
  return alternatives(std::move(said));
}

Rule textsOf(Rule rule) {
  ::fst::Project(&rule, ::fst::ProjectType::INPUT);
  ::fst::ArcMap(&rule, ::fst::RmWeightMapper<::fst::StdArc>());
  return compact(std::move(rule));
}

}  // namespace

std::vector<MeasureUnit> readMeasureUnits(std::string_view language) {
  std::vector<MeasureUnit> units;
  for (const auto& entry : readWordList(language, "measures", 3)) {
    units.push_back({entry[0], entry[1], entry[2], entry.size() > 3 && entry[3] == "spaced"});
  }
  return units;
}

Rule measures(const Rule& quantity, const Rule& one, const std::vector<MeasureUnit>& units,
              std::string_view between) {
  if (one.Start() == ::fst::kNoStateId) return concat({quantity, unitsSaid(units, false, between)});
  const auto several = textsExcept(textsOf(quantity), one);
  return alternatives({
      concat({compose(one, quantity), unitsSaid(units, true, between)}),
      concat({compose(several, quantity), unitsSaid(units, false, between)}),
  });
}

Rule measuresBeforeNouns(const Rule& quantity, const std::vector<MeasureUnit>& units,
                         std::string_view between) {
  std::vector<Rule> said;
  for (const auto& unit : units) {
    said.push_back(cross(unit.written, std::string(between) + unit.one));
  }
  return concat({quantity, removing(silentHyphen()), alternatives(std::move(said))});
}

}  // namespace textnorm::grammars
