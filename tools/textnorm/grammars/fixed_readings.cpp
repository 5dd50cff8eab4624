#include "tools/textnorm/grammars/fixed_readings.h"

#include <vector>

#include "tools/textnorm/grammars/word_lists.h"

namespace textnorm::grammars {

Rule fixedReadings(std::string_view language) {
  std::vector<Rule> readings;
  for (const auto& [written, said] : readWordMap(language, "fixed_readings")) {
    readings.push_back(cross(written, said));
  }
  return alternatives(std::move(readings));
}

}  // namespace textnorm::grammars
