#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "platform/text/utf8.h"

namespace platform::input::testing {

// `count` characters off every Latin layout, each distinct from the others: ideographs from U+4E00
// on, the first `first` of them passed over. Each needs a key of its own wherever the layout
// lacks it.
inline std::string offLayoutText(std::size_t first, std::size_t count) {
  std::string text;
  for (std::size_t index = first; index < first + count; ++index) {
    platform::text::appendUtf8(text, static_cast<char32_t>(0x4E00 + index));
  }
  return text;
}

// A text of characters off the layout, all distinct, typed in calls of these sizes back to back.
struct OffLayoutCase {
  const char* name;
  std::vector<std::size_t> calls;

  friend void PrintTo(const OffLayoutCase& test, std::ostream* out) { *out << test.name; }
};

// More characters than a layout leaves keys empty for, in one call and in several; and as the
// paste service types a long text, 20 units a call.
inline const std::vector<OffLayoutCase> kOffLayoutCases{
    {"Eighteen", {18}},
    {"TwentyInTwoCalls", {10, 10}},
    {"ThreeHundred", {300}},
    {"ThreeHundredInChunks", std::vector<std::size_t>(15, 20)}};

}  // namespace platform::input::testing
