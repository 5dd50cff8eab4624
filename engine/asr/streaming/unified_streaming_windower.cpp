#include "engine/asr/streaming/unified_streaming_windower.h"

#include <algorithm>

namespace corvane {

std::optional<UnifiedStreamingWindow> UnifiedStreamingWindower::nextWindow(
    std::int64_t availableSamples, bool isFinal) {
  if (finalFlushEmitted) return std::nullopt;
  const std::int64_t frameSamples = std::max(config.frameSamples, 1);
  std::int64_t need = consumedSamples + std::int64_t{config.chunkFrames} * frameSamples;
  if (consumedSamples == 0) need += std::int64_t{config.rightFrames} * frameSamples;

  std::int64_t end = need;
  if (availableSamples < need) {
    if (!isFinal) return std::nullopt;
    if (consumedSamples > availableSamples || (consumedSamples == 0 && availableSamples == 0)) {
      return std::nullopt;
    }
    end = availableSamples;
  }
  const bool finalFlush = isFinal && end >= availableSamples;
  const std::int64_t earliest = std::max<std::int64_t>(0, end - config.windowSamples());
  const std::int64_t start = (earliest + frameSamples - 1) / frameSamples * frameSamples;
  consumedSamples = end;
  return UnifiedStreamingWindow{start, end, start / frameSamples,
                                finalFlush ? 0 : config.rightFrames, finalFlush};
}

void UnifiedStreamingWindower::reset() {
  consumedSamples = 0;
  decodedFrames = 0;
  finalFlushEmitted = false;
}

}  // namespace corvane
