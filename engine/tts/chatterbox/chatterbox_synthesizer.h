#pragma once

#include <cstdint>
#include <stop_token>
#include <string_view>
#include <vector>

#include "engine/tts/chatterbox/chatterbox_models.h"

namespace corvane {

// One multilingual synthesis: a prefill of a conditional and an unconditional row for
// classifier-free guidance, a stateful decode steered by the alignment analyzer, then the flow
// decoder and the vocoder. One SplitMix64 stream from the seed feeds every random draw.
class ChatterboxSynthesizer {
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

  explicit ChatterboxSynthesizer(ChatterboxModels models) : models_(std::move(models)) {}

  // Throws ChatterboxError, the model runtime's errors, or platform::CancellationError when
  // `stop` is requested (checked between stages and decode steps; no partial audio).
  Output synthesize(std::string_view text, std::string_view language, std::uint64_t seed,
                    float cfgWeight, float temperature, float repetitionPenalty, float minP,
                    float topP, std::stop_token stop = {}) const;

 private:
  ChatterboxModels models_;
};

}  // namespace corvane
