#include "engine/tts/pockettts/pocket_tts_kv_cache.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/tts/pockettts/pocket_tts_constants.h"
#include "engine/tts/pockettts/pocket_tts_error.h"
#include "engine/tts/pockettts/pocket_tts_layer_keys.h"
#include "platform/ml/ml_feature_provider.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/text/number_text.h"

namespace corvane::PocketTtsSynthesizer {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

constexpr std::int64_t kvPositionValues = PocketTtsConstants::transformerDim;
constexpr std::int64_t kvCapacity = PocketTtsConstants::kvCacheCapacity;

std::vector<std::int64_t> kvPlaneShape() {
  return {1, kvCapacity, PocketTtsConstants::attentionHeads, PocketTtsConstants::headDim};
}

std::vector<std::int64_t> kvCombinedShape() {
  return {2, 1, kvCapacity, PocketTtsConstants::attentionHeads, PocketTtsConstants::headDim};
}

ArrayPointer kvPositionArray(double value) {
  return MLMultiArray::create({1}, MLMultiArrayDataType::float32, value);
}

void copyIntoArray(MLMultiArray& array, std::int64_t startValue, const float* values,
                   std::int64_t count) {
  // An empty snapshot's values point nowhere, and memcpy must not be handed a null pointer even
  // for nothing.
  if (count == 0) return;
  std::memcpy(array.data<float>() + startValue, values,
              static_cast<std::size_t>(count) * sizeof(float));
}

ArrayPointer deepCopyOfArray(const MLMultiArray& source) {
  auto copy = MLMultiArray::create(source.shape(), source.dataType());
  if (source.isPacked()) {
    std::memcpy(copy->dataPointer(), source.dataPointer(), copy->storageByteCount());
  } else {
    for (std::int64_t index = 0; index < source.count(); ++index) {
      copy->setValue(index, source.value(index));
    }
  }
  return copy;
}

ArrayPointer outputArrayNamed(const platform::ml::MLFeatureProvider& output,
                              const std::string& name) {
  auto value = output.featureValue(name);
  if (!value) return nullptr;
  return value->multiArrayValue();
}

}  // namespace

ArrayPointer makeZeroFloatArray(std::vector<std::int64_t> shape) {
  return MLMultiArray::create(std::move(shape), MLMultiArrayDataType::float32);
}

KVCacheState emptyKVCacheState(int layerCount, bool split) {
  KVCacheState state;
  if (split) state.vCaches.emplace();
  for (int layer = 0; layer < layerCount; ++layer) {
    state.caches.push_back(makeZeroFloatArray(split ? kvPlaneShape() : kvCombinedShape()));
    if (split) state.vCaches->push_back(makeZeroFloatArray(kvPlaneShape()));
    state.positions.push_back(kvPositionArray(0));
  }
  return state;
}

KVCacheState kvCacheStateFromSnapshot(
    const std::vector<PocketTtsVoiceCacheSnapshot::LayerCache>& layers, std::int64_t cacheSeqLen,
    int modelLayerCount, bool split) {
  if (layers.size() != static_cast<std::size_t>(modelLayerCount)) {
    throw PocketTTSError::processingFailed(
        "voice snapshot layer count " +
        platform::text::integerText(static_cast<std::int64_t>(layers.size())) +
        " != model layer count " + platform::text::integerText(modelLayerCount));
  }
  // A negative length is as unusable as an oversized one; the message names it the same way.
  if (cacheSeqLen > kvCapacity || cacheSeqLen < 0) {
    throw PocketTTSError::processingFailed(
        "voice snapshot seqLen " + platform::text::integerText(cacheSeqLen) +
        " exceeds model capacity " + platform::text::integerText(kvCapacity));
  }
  const std::int64_t half = cacheSeqLen * kvPositionValues;
  KVCacheState state;
  if (split) state.vCaches.emplace();
  for (std::size_t layer = 0; layer < layers.size(); ++layer) {
    const auto& cache = layers[layer].cache;
    if (static_cast<std::int64_t>(cache.size()) != 2 * half) {
      throw PocketTTSError::processingFailed(
          "voice snapshot layer " + platform::text::integerText(static_cast<std::int64_t>(layer)) +
          " has " + platform::text::integerText(static_cast<std::int64_t>(cache.size())) +
          " floats, expected " + platform::text::integerText(2 * half));
    }
    if (split) {
      auto keys = makeZeroFloatArray(kvPlaneShape());
      auto values = makeZeroFloatArray(kvPlaneShape());
      copyIntoArray(*keys, 0, cache.data(), half);
      copyIntoArray(*values, 0, cache.data() + half, half);
      state.caches.push_back(std::move(keys));
      state.vCaches->push_back(std::move(values));
    } else {
      auto combined = makeZeroFloatArray(kvCombinedShape());
      copyIntoArray(*combined, 0, cache.data(), half);
      copyIntoArray(*combined, kvCapacity * kvPositionValues, cache.data() + half, half);
      state.caches.push_back(std::move(combined));
    }
    state.positions.push_back(kvPositionArray(static_cast<double>(layers[layer].offset)));
  }
  return state;
}

KVCacheState copyKVCacheState(const KVCacheState& state) {
  KVCacheState copy;
  for (const auto& array : state.caches) copy.caches.push_back(deepCopyOfArray(*array));
  if (state.vCaches) {
    copy.vCaches.emplace();
    for (const auto& array : *state.vCaches) copy.vCaches->push_back(deepCopyOfArray(*array));
  }
  for (const auto& array : state.positions) copy.positions.push_back(deepCopyOfArray(*array));
  return copy;
}

std::int64_t currentKVCachePosition(const std::vector<ArrayPointer>& positions) {
  if (positions.empty()) {
    throw PocketTTSError::processingFailed("PocketTTS KV cache state has no position counters");
  }
  const auto readPosition = [](const MLMultiArray& array) {
    const double value = array.value(0);
    // Only a broken model output gives such a counter; converting it would be undefined.
    if (!std::isfinite(value) || std::abs(value) >= 9.0e18) {
      throw PocketTTSError::processingFailed("PocketTTS KV cache position is not a number");
    }
    return static_cast<std::int64_t>(value);
  };
  const std::int64_t first = readPosition(*positions.front());
  for (std::size_t layer = 1; layer < positions.size(); ++layer) {
    if (readPosition(*positions[layer]) != first) {
      throw PocketTTSError::processingFailed("PocketTTS KV cache layer positions are inconsistent");
    }
  }
  return first;
}

void checkKVCacheCapacity(std::int64_t position, std::int64_t requested) {
  if (requested < 0 || position < 0 || position > kvCapacity || kvCapacity - position < requested) {
    throw PocketTTSError::processingFailed(
        "PocketTTS KV cache capacity exceeded: position " + platform::text::integerText(position) +
        ", " + "requested " + platform::text::integerText(requested) +
        " additional position(s), capacity " + platform::text::integerText(kvCapacity));
  }
}

void addKVCacheInputs(FeatureInputs& inputs, const KVCacheState& state, int layerCount) {
  const auto bind = [&inputs](const std::string& name, const ArrayPointer& array) {
    inputs.insert_or_assign(name, platform::ml::MLFeatureValue(array));
  };
  for (int layer = 0; layer < layerCount; ++layer) {
    const std::string index = platform::text::integerText(layer);
    const auto slot = static_cast<std::size_t>(layer);
    if (state.vCaches) {
      bind("k_cache" + index, state.caches.at(slot));
      bind("v_cache" + index, state.vCaches->at(slot));
    } else {
      bind("cache" + index, state.caches.at(slot));
    }
    bind("position" + index, state.positions.at(slot));
  }
}

void updateKVCache(KVCacheState& state, const platform::ml::MLFeatureProvider& output,
                   const PocketTtsLayerKeys& keys, std::string_view modelName) {
  const std::string model(modelName);
  for (std::size_t layer = 0; layer < keys.cacheKeys.size(); ++layer) {
    auto cache = outputArrayNamed(output, keys.cacheKeys[layer]);
    if (!cache) {
      throw PocketTTSError::processingFailed("Missing " + model +
                                             " cache output: " + keys.cacheKeys[layer]);
    }
    const std::string& positionKey = keys.positionKeys.at(layer);
    auto position = outputArrayNamed(output, positionKey);
    if (!position) {
      throw PocketTTSError::processingFailed("Missing " + model +
                                             " position output: " + positionKey);
    }
    state.caches.at(layer) = std::move(cache);
    state.positions.at(layer) = std::move(position);
    if (keys.vCacheKeys) {
      const std::string& valueKey = keys.vCacheKeys->at(layer);
      auto values = outputArrayNamed(output, valueKey);
      if (!values) {
        throw PocketTTSError::processingFailed("Missing " + model + " v-cache output: " + valueKey);
      }
      if (state.vCaches) state.vCaches->at(layer) = std::move(values);
    }
  }
}

}  // namespace corvane::PocketTtsSynthesizer
