#pragma once

#include <cstdint>
#include <stop_token>
#include <string_view>
#include <vector>

#include "engine/tts/chatterbox/chatterbox_nano_models.h"

namespace corvane {

// One Nano synthesis: a prefill over the voice conditioning and the text, a stateful decode
// that samples speech codes, then the flow decoder and the vocoder. Everything random comes
// from one SplitMix64 stream started at the seed, so a seed repeats the samples exactly.
class ChatterboxNanoSynthesizer {
 public:
  struct Output {
    std::vector<float> samples;
    int tokenCount = 0;
    double prefillSeconds = 0;
    double decodeSeconds = 0;
    int decodeSteps = 0;
    double flowSeconds = 0;
    double vocoderSeconds = 0;
  };

  explicit ChatterboxNanoSynthesizer(ChatterboxNanoModels models) : models_(std::move(models)) {}

  // Throws ChatterboxError, the model runtime's errors, or platform::CancellationError when
  // `stop` is requested (checked between stages and decode steps; no partial audio).
  Output synthesize(std::string_view text, int topK, std::uint64_t seed, float temperature,
                    float topP, float repetitionPenalty, std::stop_token stop = {}) const;

 private:
  ChatterboxNanoModels models_;
};

}  // namespace corvane
