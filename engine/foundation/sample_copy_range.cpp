#include "engine/foundation/sample_copy_range.h"

#include <algorithm>

namespace corvane {

SampleCopyRange clampedSampleCopyRange(std::int64_t available, std::size_t destinationSize,
                                       std::int64_t offset, std::int64_t count) {
  if (count <= 0 || available <= 0) return {};
  const std::int64_t start = std::max<std::int64_t>(0, offset);
  if (start >= available) return {};
  const std::int64_t n =
      std::min({count, available - start, static_cast<std::int64_t>(destinationSize)});
  return {start, n};
}

}  // namespace corvane
