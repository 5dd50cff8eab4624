#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace ferrowind {

// How repetitive a window's output is: its size over the size of its deflated form. A decoder
// stuck in a loop compresses far better than speech does.
struct TextUtilities {
  // Each id as a 32-bit little-endian integer. An empty list rates 0: nothing repeats in it, and
  // an empty window must not look like a loop that needs a fallback.
  static float tokenCompressionRatio(std::span<const std::int64_t> tokens);
  // The UTF-8 bytes; an empty text rates +infinity.
  static float textCompressionRatio(std::string_view text);
};

}  // namespace ferrowind
