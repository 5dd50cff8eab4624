#include "engine/foundation/array_audio_sample_source.h"

#include <cstring>

#include "engine/foundation/sample_copy_range.h"

namespace corvane {

void ArrayAudioSampleSource::copySamples(std::span<float> destination, std::int64_t offset,
                                         std::int64_t count) const {
  const SampleCopyRange range =
      clampedSampleCopyRange(sampleCount(), destination.size(), offset, count);
  if (range.count == 0) return;
  const float* source = samples.data() + range.offset;
  if (source == destination.data()) return;
  std::memmove(destination.data(), source, static_cast<std::size_t>(range.count) * sizeof(float));
}

}  // namespace corvane
