#include "tools/textnorm/grammars/english_arithmetic.h"

#include <string>
#include <string_view>
#include <vector>

#include "tools/textnorm/grammars/english_numbers.h"

namespace textnorm::grammars {
namespace {

struct Operator {
  std::string_view written;
  std::string_view said;
};

constexpr Operator kOperators[] = {
    {"+", "plus"},  {"\u2212", "minus"},      {"\u00D7", "times"},
    {"*", "times"}, {"\u00F7", "divided by"},
};

Rule operatorSpace() { return optionally(removing(accept(" "))); }

Rule operatorSaid(std::string_view written, std::string_view said) {
  return concat({operatorSpace(), cross(written, " " + std::string(said) + " "), operatorSpace()});
}

Rule operators() {
  std::vector<Rule> said;
  for (const auto& op : kOperators) said.push_back(operatorSaid(op.written, op.said));
  return alternatives(std::move(said));
}

}  // namespace

Rule englishArithmetic(const Rule& operand) {
  const auto hyphenMinus = cross(" - ", " minus ");
  const auto anyOperator = alternatives({operators(), hyphenMinus});
  const auto side = concat({operand, star(concat({anyOperator, operand}))});
  return alternatives({
      concat({operand, plus(concat({operators(), operand}))}),
      concat({side, operatorSaid("=", "equals"), side}),
  });
}

Rule englishLowerBounds(const Rule& operand) { return concat({operand, cross("+", " plus")}); }

}  // namespace textnorm::grammars
