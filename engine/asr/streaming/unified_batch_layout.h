#pragma once

#include <cstdint>
#include <vector>

#include "engine/asr/streaming/unified_config.h"

namespace corvane {

// The offline recognizer's window plan: windows of about 15 s, whole encoder frames, that
// overlap their neighbours by about 2 s.
struct UnifiedBatchLayout {
  UnifiedConfig config;

  // 15 s rounded down to whole encoder frames: 239,360 samples for the standard configuration.
  std::int64_t windowSamples() const;
  // 2 s, or half a window when that is less, rounded down to whole frames.
  std::int64_t overlapSamples() const;
  std::int64_t strideSamples() const { return windowSamples() - overlapSamples(); }
  // The first sample of every window of `totalSamples`; a window is kept only when it reaches
  // past the end of the one before it.
  std::vector<std::int64_t> windowStarts(std::int64_t totalSamples) const;
};

}  // namespace corvane
