#include "engine/asr/streaming/unified_batch_layout.h"

#include <algorithm>

namespace corvane {

std::int64_t UnifiedBatchLayout::windowSamples() const {
  const std::int64_t frame = std::max(config.frameSamples, 1);
  return std::int64_t{config.sampleRate} * 15 / frame * frame;
}

std::int64_t UnifiedBatchLayout::overlapSamples() const {
  const std::int64_t frame = std::max(config.frameSamples, 1);
  return std::min(windowSamples() / 2, std::int64_t{2} * config.sampleRate) / frame * frame;
}

std::vector<std::int64_t> UnifiedBatchLayout::windowStarts(std::int64_t totalSamples) const {
  std::vector<std::int64_t> starts;
  if (totalSamples < 1) return starts;
  starts.push_back(0);
  const std::int64_t stride = strideSamples();
  if (stride <= 0) return starts;
  for (std::int64_t start = stride; start < totalSamples; start += stride) {
    if (start + overlapSamples() < totalSamples) starts.push_back(start);
  }
  return starts;
}

}  // namespace corvane
