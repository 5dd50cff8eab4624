// The "Content-Range" of a hub's partial answer, which decides whether the bytes that follow
// continue a partial file on disk.
//
// Input: the header's value.
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/net/content_range.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view value = sayl::fuzz::textOf(data, size);
  const auto range = platform::net::parseContentRange(value);
  sayl::fuzz::require(range == platform::net::parseContentRange(value),
                      "the same value reads the same");
  if (!range) return 0;
  sayl::fuzz::require(range->first >= 0 && range->first <= range->last,
                      "a range starts at or before its end");
  sayl::fuzz::require(range->length() >= 1, "a range holds a byte at least");
  sayl::fuzz::require(!range->completeLength || *range->completeLength > range->last,
                      "a range lies inside the complete length");
  // Written in its plain form, the range reads back as itself.
  const std::string plain =
      "bytes " + std::to_string(range->first) + "-" + std::to_string(range->last) + "/" +
      (range->completeLength ? std::to_string(*range->completeLength) : std::string("*"));
  sayl::fuzz::require(platform::net::parseContentRange(plain) == range,
                      "the plain form reads back");
  return 0;
}
