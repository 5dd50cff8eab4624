#pragma once

#include <cstdint>
#include <span>

namespace corvane {

// Random-access mono float samples at the model rate, read a window at a time.
class AudioSampleSource {
 public:
  virtual ~AudioSampleSource() = default;

  virtual std::int64_t sampleCount() const = 0;
  // Copies min(count, sampleCount − offset) samples from max(0, offset) into the start of
  // `destination` (never more than it holds) and leaves the rest of it untouched. Copies nothing
  // for count ≤ 0, an empty source or an offset at or past the end. Safe from several threads.
  virtual void copySamples(std::span<float> destination, std::int64_t offset,
                           std::int64_t count) const = 0;
};

}  // namespace corvane
