#pragma once

#include <cstdint>
#include <cstring>

namespace corvane {

// Copies `count` floats `sourceStride` elements apart to `destinationStride` elements apart:
// one overlap-safe move when both are dense, a plain loop otherwise.
inline void stridedCopy(const float* source, std::int64_t sourceStride, float* destination,
                        std::int64_t destinationStride, std::int64_t count) {
  if (sourceStride == 1 && destinationStride == 1) {
    std::memmove(destination, source, static_cast<std::size_t>(count) * sizeof(float));
    return;
  }
  for (std::int64_t i = 0; i < count; ++i) {
    destination[i * destinationStride] = source[i * sourceStride];
  }
}

}  // namespace corvane
