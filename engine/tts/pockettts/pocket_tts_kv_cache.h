#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/tts/pockettts/pocket_tts_voice_data.h"
#include "platform/ml/ml_dictionary_feature_provider.h"

namespace platform::ml {
class MLMultiArray;
class MLFeatureProvider;
}  // namespace platform::ml

namespace corvane {
struct PocketTtsLayerKeys;
}

// The attention key-value cache that the stateless conditioner and flow language model take as
// inputs and give back as outputs, carried from one prediction to the next.
namespace corvane::PocketTtsSynthesizer {

using ArrayPointer = std::shared_ptr<platform::ml::MLMultiArray>;
using FeatureInputs = platform::ml::MLDictionaryFeatureProvider::Dictionary;

// Copying shares the arrays; a prediction replaces entries and never writes into them, so two
// copies stay apart until one is updated.
struct KVCacheState {
  // Combined layout: [2, 1, 512, 16, 64] keys in plane 0, values in plane 1; split layout: the
  // key array [1, 512, 16, 64].
  std::vector<ArrayPointer> caches;
  // Split layout only: the value arrays [1, 512, 16, 64].
  std::optional<std::vector<ArrayPointer>> vCaches;
  // One [1] array per layer: the positions filled.
  std::vector<ArrayPointer> positions;
};

KVCacheState emptyKVCacheState(int layerCount, bool split);
// Throws processingFailed when the snapshot's layers, length or sizes do not fit the model.
KVCacheState kvCacheStateFromSnapshot(
    const std::vector<PocketTtsVoiceCacheSnapshot::LayerCache>& layers, std::int64_t cacheSeqLen,
    int modelLayerCount, bool split);
KVCacheState copyKVCacheState(const KVCacheState& state);
// Throws processingFailed for no counters, counters that differ, or one that is no whole
// position a cache can hold.
std::int64_t currentKVCachePosition(const std::vector<ArrayPointer>& positions);
void checkKVCacheCapacity(std::int64_t position, std::int64_t requested);
void addKVCacheInputs(FeatureInputs& inputs, const KVCacheState& state, int layerCount);
void updateKVCache(KVCacheState& state, const platform::ml::MLFeatureProvider& output,
                   const PocketTtsLayerKeys& keys, std::string_view modelName);
ArrayPointer makeZeroFloatArray(std::vector<std::int64_t> shape);

}  // namespace corvane::PocketTtsSynthesizer
