#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace corvane::PocketTtsSynthesizer {

// 1920 samples (80 ms at 24 kHz) as the Mimi decoder gave them.
struct AudioFrame {
  std::vector<float> samples;
  // Counts the frames of one chunk, from 0.
  std::int64_t frameIndex = 0;
  std::int64_t chunkIndex = 0;
  std::int64_t chunkCount = 0;
  // Set by sessions only.
  std::optional<std::int64_t> utteranceIndex;

  bool operator==(const AudioFrame&) const = default;
};

}  // namespace corvane::PocketTtsSynthesizer
