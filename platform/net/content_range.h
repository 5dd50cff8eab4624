#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::net {

// The "Content-Range" of a partial answer: "bytes <first>-<last>/<complete length>", the
// complete length "*" when the server does not know it. Which bytes a 206 answer carries
// decides where they belong in a file, so only this exact form is read.
struct ContentRange {
  std::int64_t first = 0;
  std::int64_t last = 0;  // inclusive
  std::optional<std::int64_t> completeLength;

  std::int64_t length() const { return last - first + 1; }

  friend bool operator==(const ContentRange&, const ContentRange&) = default;
};

// Nothing unless `value` is that form: the unit "bytes" (any letter case), white space, decimal
// numbers without sign, first <= last, and last < the complete length when it is given. The
// form of an unsatisfiable range ("bytes */1000") is no range.
std::optional<ContentRange> parseContentRange(std::string_view value);

}  // namespace platform::net
