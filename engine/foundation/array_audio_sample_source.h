#pragma once

#include <vector>

#include "engine/foundation/audio_sample_source.h"

namespace corvane {

// Samples held in memory.
struct ArrayAudioSampleSource final : AudioSampleSource {
  explicit ArrayAudioSampleSource(std::vector<float> samples) : samples(std::move(samples)) {}

  std::int64_t sampleCount() const override { return static_cast<std::int64_t>(samples.size()); }
  void copySamples(std::span<float> destination, std::int64_t offset,
                   std::int64_t count) const override;

  std::vector<float> samples;
};

}  // namespace corvane
