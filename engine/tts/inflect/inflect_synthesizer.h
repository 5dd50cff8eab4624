#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/tts/inflect/inflect_variant.h"

namespace corvane {

class InflectModelStore;

// One chunk of symbol ids to 24 kHz audio: the encoder's prior and log durations, whole frames
// per symbol, a seeded latent around the prior in the smallest synthesizer bucket that holds
// the frames, then the waveform trimmed to the frames, faded at both ends and clamped. A value
// without state of its own; the models come from the shared store.
class InflectSynthesizer {
 public:
  InflectSynthesizer(std::shared_ptr<InflectModelStore> store, InflectVariant variant);

  // `tokenIds` blank-interspersed, 1 to 512 of them. `speed` divides the durations and must be
  // positive and finite. Throws InflectError: inputProcessingFailed (count, speed, zero
  // duration), notInitialized, predictionFailed (a model, a missing, short or non-float
  // output), durationOverflow (above the largest bucket, or a duration no integer holds), and
  // the store's load errors of a bucket.
  std::vector<float> synthesize(std::span<const std::int32_t> tokenIds, std::uint64_t noiseSeed,
                                float noiseScale, float speed) const;

 private:
  std::shared_ptr<InflectModelStore> store_;
  InflectVariant variant_;
};

}  // namespace corvane
