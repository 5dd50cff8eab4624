#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/asr/parakeet/chunk_processor.h"
#include "engine/foundation/app_logger.h"
#include "engine/foundation/array_audio_sample_source.h"

namespace corvane::testing {

// A processor over samples held in memory, with the engine's usual settings unless told.
inline ChunkProcessor processorOver(std::vector<float> samples, double overlapSeconds = 2.0,
                                    std::int64_t melContextSamples = 1280,
                                    std::int64_t warmupPrefixFrames = 0) {
  auto source = std::make_shared<ArrayAudioSampleSource>(std::move(samples));
  const std::int64_t total = source->sampleCount();
  return ChunkProcessor(std::move(source), total, AppLogger("ChunkProcessor"), overlapSeconds,
                        melContextSamples, warmupPrefixFrames);
}

// A tone whose period divides a frame, so every frame-aligned window holds the same energy.
inline void fillTone(std::vector<float>& samples, std::int64_t begin, std::int64_t end,
                     float amplitude = 0.3f) {
  for (std::int64_t i = begin; i < end && i < static_cast<std::int64_t>(samples.size()); ++i) {
    samples[static_cast<std::size_t>(i)] =
        amplitude *
        static_cast<float>(std::sin(2 * std::numbers::pi * static_cast<double>(i) / 320));
  }
}

}  // namespace corvane::testing
