#include "engine/tts/pockettts/pocket_tts_kv_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/tts/pockettts/pocket_tts_error.h"
#include "engine/tts/pockettts/pocket_tts_layer_keys.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane::PocketTtsSynthesizer {
namespace pocket_tts_kv_cache_test {

using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using Layer = PocketTtsVoiceCacheSnapshot::LayerCache;

constexpr std::int64_t plane = 512 * 1024;

std::string processingMessage(const std::function<void()>& action) {
  try {
    action();
  } catch (const PocketTTSError& error) {
    EXPECT_EQ(error.kind(), PocketTTSErrorKind::processingFailed);
    return error.what();
  }
  return "no error";
}

std::vector<ArrayPointer> counters(std::initializer_list<double> values) {
  std::vector<ArrayPointer> arrays;
  for (const double value : values) {
    arrays.push_back(MLMultiArray::create({1}, MLMultiArrayDataType::float32, value));
  }
  return arrays;
}

Layer rampLayer(std::int64_t positions, std::int64_t offset) {
  Layer layer;
  layer.offset = offset;
  for (std::int64_t index = 0; index < positions * 2048; ++index) {
    layer.cache.push_back(static_cast<float>(index + 1));
  }
  return layer;
}

TEST(KVCacheStateTest, EmptyStateLayouts) {
  const auto none = emptyKVCacheState(0, true);
  EXPECT_TRUE(none.caches.empty());
  ASSERT_TRUE(none.vCaches.has_value());
  EXPECT_TRUE(none.vCaches->empty());
  EXPECT_FALSE(emptyKVCacheState(0, false).vCaches.has_value());

  const auto combined = emptyKVCacheState(2, false);
  ASSERT_EQ(combined.caches.size(), 2U);
  EXPECT_EQ(combined.caches[0]->shape(), (std::vector<std::int64_t>{2, 1, 512, 16, 64}));
  EXPECT_EQ(currentKVCachePosition(combined.positions), 0);
  const auto split = emptyKVCacheState(2, true);
  EXPECT_EQ(split.caches[1]->shape(), (std::vector<std::int64_t>{1, 512, 16, 64}));
  EXPECT_EQ(split.vCaches->size(), 2U);
}

TEST(KVCacheStateTest, SnapshotFillsKeysAndValuesAtTheStartOfTheirPlanes) {
  const std::vector<Layer> layers{rampLayer(2, 7)};
  const auto combined = kvCacheStateFromSnapshot(layers, 2, 1, false);
  const auto& array = *combined.caches[0];
  EXPECT_EQ(array.value(0), 1);
  EXPECT_EQ(array.value(2047), 2048);
  EXPECT_EQ(array.value(2048), 0);  // positions past the snapshot stay zero
  EXPECT_EQ(array.value(plane), 2049);
  EXPECT_EQ(array.value(plane + 2047), 4096);
  EXPECT_EQ(array.value(plane + 2048), 0);
  // The counter is the layer's offset, not the snapshot's length.
  EXPECT_EQ(currentKVCachePosition(combined.positions), 7);

  const auto split = kvCacheStateFromSnapshot(layers, 2, 1, true);
  EXPECT_EQ(split.caches[0]->value(2047), 2048);
  EXPECT_EQ((*split.vCaches)[0]->value(0), 2049);
  EXPECT_EQ((*split.vCaches)[0]->value(2048), 0);

  const auto emptySnapshot = kvCacheStateFromSnapshot({Layer{{}, 3}, Layer{{}, 3}}, 0, 2, false);
  EXPECT_EQ(currentKVCachePosition(emptySnapshot.positions), 3);
  EXPECT_EQ(emptySnapshot.caches[1]->value(0), 0);
  EXPECT_EQ(
      kvCacheStateFromSnapshot({rampLayer(512, 512)}, 512, 1, true).caches[0]->value(plane - 1),
      static_cast<float>(plane));
}

TEST(KVCacheStateTest, SnapshotsThatDoNotFitAreRefused) {
  struct Case {
    std::vector<Layer> layers;
    std::int64_t length;
    int modelLayers;
    std::string message;
  };
  const std::vector<Case> cases{
      {{Layer{}}, 0, 2, "voice snapshot layer count 1 != model layer count 2"},
      // The length is judged before any layer's values are looked at.
      {{Layer{}}, 513, 1, "voice snapshot seqLen 513 exceeds model capacity 512"},
      {{rampLayer(1, 1), Layer{{1.0F}, 1}},
       1,
       2,
       "voice snapshot layer 1 has 1 floats, expected 2048"},
  };
  for (const auto& item : cases) {
    EXPECT_EQ(processingMessage([&] {
                kvCacheStateFromSnapshot(item.layers, item.length, item.modelLayers, false);
              }),
              "Processing failed: " + item.message);
  }
}

TEST(KVCacheStateTest, CopyIsIndependentAndKeepsTheElementType) {
  auto state = emptyKVCacheState(1, false);
  state.caches[0] = MLMultiArray::create({2, 3}, MLMultiArrayDataType::float16, 1.5);
  const auto copy = copyKVCacheState(state);
  EXPECT_NE(copy.caches[0], state.caches[0]);
  EXPECT_EQ(copy.caches[0]->dataType(), MLMultiArrayDataType::float16);
  EXPECT_EQ(copy.caches[0]->value(5), 1.5);
  state.caches[0]->setValue(5, 9);
  EXPECT_EQ(copy.caches[0]->value(5), 1.5);
  EXPECT_FALSE(copy.vCaches.has_value());
}

TEST(KVCacheStateTest, PositionReading) {
  EXPECT_EQ(currentKVCachePosition(counters({3})), 3);
  EXPECT_EQ(currentKVCachePosition(counters({2.9})), 2);
  EXPECT_EQ(processingMessage([] {
              currentKVCachePosition(counters({3, 3, 4}));
            }),
            "Processing failed: PocketTTS KV cache layer positions are inconsistent");
  EXPECT_EQ(processingMessage([] { currentKVCachePosition({}); }),
            "Processing failed: PocketTTS KV cache state has no position counters");
  // A broken model output must not reach an undefined conversion.
  for (const double broken : {std::nan(""), std::numeric_limits<double>::infinity(), 1e30}) {
    EXPECT_NE(processingMessage([&] { currentKVCachePosition(counters({broken})); }), "no error");
  }
}

TEST(KVCacheStateTest, CapacityCheck) {
  struct Case {
    std::int64_t position;
    std::int64_t requested;
    bool passes;
  };
  const Case cases[] = {{511, 1, true}, {512, 0, true}, {512, 1, false},
                        {0, -1, false}, {0, 512, true}, {-1, 0, false}};
  for (const auto& item : cases) {
    const auto message =
        processingMessage([&] { checkKVCacheCapacity(item.position, item.requested); });
    EXPECT_EQ(message == "no error", item.passes) << item.position << " + " << item.requested;
  }
  EXPECT_EQ(processingMessage([] { checkKVCacheCapacity(512, 1); }),
            "Processing failed: PocketTTS KV cache capacity exceeded: position 512, requested 1 "
            "additional position(s), capacity 512");
}

TEST(KVCacheStateTest, InputsNamedByLayout) {
  const auto split = emptyKVCacheState(13, true);
  FeatureInputs inputs;
  addKVCacheInputs(inputs, split, 13);
  EXPECT_EQ(inputs.size(), 39U);
  EXPECT_EQ(inputs.at("k_cache12").multiArrayValue(), split.caches[12]);
  EXPECT_EQ(inputs.at("v_cache12").multiArrayValue(), (*split.vCaches)[12]);
  EXPECT_EQ(inputs.at("position12").multiArrayValue(), split.positions[12]);

  const auto combined = emptyKVCacheState(2, false);
  inputs.clear();
  inputs.insert_or_assign("cache1", platform::ml::MLFeatureValue(split.caches[0]));
  addKVCacheInputs(inputs, combined, 2);
  EXPECT_EQ(inputs.size(), 4U);
  EXPECT_EQ(inputs.at("cache1").multiArrayValue(), combined.caches[1]);
}

TEST(KVCacheStateTest, UpdateTakesTheNamedOutputs) {
  const auto keys = PocketTtsLayerKeys::fixedNames(2, false);
  std::map<std::string, std::shared_ptr<MLMultiArray>> outputs;
  for (const auto& names : {keys.cacheKeys, *keys.vCacheKeys, keys.positionKeys}) {
    for (const auto& name : names) {
      outputs[name] = MLMultiArray::create({1}, MLMultiArrayDataType::float32, 4);
    }
  }
  // A combined state keeps no value caches, whatever the keys list.
  auto combined = emptyKVCacheState(2, false);
  updateKVCache(combined, MLDictionaryFeatureProvider(outputs), keys, "cond_step");
  EXPECT_EQ(combined.caches[1], outputs["new_k_cache1"]);
  EXPECT_EQ(currentKVCachePosition(combined.positions), 4);
  EXPECT_FALSE(combined.vCaches.has_value());

  auto split = emptyKVCacheState(2, true);
  updateKVCache(split, MLDictionaryFeatureProvider(outputs), keys, "cond_step");
  EXPECT_EQ((*split.vCaches)[1], outputs["new_v_cache1"]);

  struct Case {
    std::string missing;
    std::string message;
  };
  const Case cases[] = {{"new_k_cache1", "Missing flowlm_step cache output: new_k_cache1"},
                        {"new_position1", "Missing flowlm_step position output: new_position1"},
                        {"new_v_cache0", "Missing flowlm_step v-cache output: new_v_cache0"}};
  for (const auto& item : cases) {
    auto partial = outputs;
    partial.erase(item.missing);
    auto state = emptyKVCacheState(2, true);
    EXPECT_EQ(processingMessage([&] {
                updateKVCache(state, MLDictionaryFeatureProvider(partial), keys, "flowlm_step");
              }),
              "Processing failed: " + item.message);
  }
}

}  // namespace pocket_tts_kv_cache_test
}  // namespace corvane::PocketTtsSynthesizer
