#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane {

// The samples [offset, offset + count) that AudioSampleSource::copySamples copies, clamped as it
// describes; count may be 0.
struct SampleCopyRange {
  std::int64_t offset = 0;
  std::int64_t count = 0;
};

SampleCopyRange clampedSampleCopyRange(std::int64_t available, std::size_t destinationSize,
                                       std::int64_t offset, std::int64_t count);

}  // namespace corvane
