#pragma once

#include <optional>
#include <ranges>
#include <string_view>

namespace sayl {

// The case among `cases` whose raw value, as the enumeration's `rawValue` writes it, is `raw`;
// none when no case has it. Stored settings and JSON name their enumerations this way.
template <std::ranges::input_range Cases>
constexpr std::optional<std::ranges::range_value_t<Cases>> caseWithRawValue(const Cases& cases,
                                                                            std::string_view raw) {
  for (const auto candidate : cases) {
    if (rawValue(candidate) == raw) return candidate;
  }
  return std::nullopt;
}

}  // namespace sayl
