#include "engine/foundation/array_audio_sample_source.h"

#include <algorithm>
#include <cstring>

namespace corvane {

SampleRange clampedSampleRange(std::int64_t available, std::size_t destinationSize,
                               std::int64_t offset, std::int64_t count) {
  if (count <= 0 || available <= 0) return {};
  const std::int64_t start = std::max<std::int64_t>(0, offset);
  if (start >= available) return {};
  const std::int64_t n =
      std::min({count, available - start, static_cast<std::int64_t>(destinationSize)});
  return {start, n};
}

void ArrayAudioSampleSource::copySamples(std::span<float> destination, std::int64_t offset,
                                         std::int64_t count) const {
  const SampleRange range = clampedSampleRange(sampleCount(), destination.size(), offset, count);
  if (range.count == 0) return;
  const float* source = samples.data() + range.offset;
  if (source == destination.data()) return;
  std::memmove(destination.data(), source, static_cast<std::size_t>(range.count) * sizeof(float));
}

}  // namespace corvane
