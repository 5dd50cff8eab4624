#pragma once

#include <memory>
#include <vector>

#include "engine/tts/pockettts/pocket_tts_kv_cache.h"

namespace platform::ml {
class MLModel;
}

namespace corvane {
class SeededRNG;
}

// One generated frame's two model calls: the autoregressive flow language model step over the
// key-value cache, and the fused flow decoder that turns its output and noise into a latent.
namespace corvane::PocketTtsSynthesizer {

struct FlowLMStepResult {
  ArrayPointer transformerOut;
  float eosLogit = 0;
};

FlowLMStepResult runFlowLMStep(const ArrayPointer& sequence, const ArrayPointer& bosEmbedding,
                               KVCacheState& state, const platform::ml::MLModel& model,
                               const PocketTtsLayerKeys& keys);

// 32 Gaussian values scaled by sqrt(temperature), two bounded draws each.
std::vector<float> flowNoise(SeededRNG& generator, float temperature);
// A uniform integer in 0 ... bound - 1 without modulo bias.
std::uint32_t boundedDraw(SeededRNG& generator, std::uint32_t bound);

std::vector<float> runFlowDecoder(const platform::ml::MLMultiArray& transformerOut,
                                  const platform::ml::MLModel& model, SeededRNG& generator,
                                  float temperature);

// [1, count] 32-bit float holding the first `count` values, converted from any element type.
// Throws processingFailed when the source holds fewer.
ArrayPointer makeRowArray(const platform::ml::MLMultiArray& array, std::int64_t count);

}  // namespace corvane::PocketTtsSynthesizer
