#pragma once

#include <cstdint>

namespace corvane {

// A stretch of speech, in seconds from the start of the signal.
struct VadSegment {
  double startTime = 0;
  double endTime = 0;

  double duration() const { return endTime - startTime; }
  // Sample positions at `sampleRate`, truncating as vadSampleCount does (so a time made from a
  // sample position gives that position back). Throw std::invalid_argument when a position
  // does not fit 64 bits.
  std::int64_t startSample(int sampleRate) const;
  std::int64_t endSample(int sampleRate) const;
  std::int64_t sampleCount(int sampleRate) const;

  bool operator==(const VadSegment&) const = default;
};

}  // namespace corvane
