#include "engine/asr/streaming/encoder_cache_manager.h"

#include "engine/foundation/ml_multi_array_extensions.h"
#include "platform/ml/ml_feature_provider.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

const EncoderCacheManager::CacheConfig& EncoderCacheManager::endOfUtteranceCacheConfig() {
  static const CacheConfig config{{17, 1, 70, 512}, {17, 1, 512, 8}, {1}};
  return config;
}

std::shared_ptr<MLMultiArray> EncoderCacheManager::makeZeroArray(
    const std::vector<std::int64_t>& shape, MLMultiArrayDataType dataType) {
  auto array = MLMultiArray::create(shape, dataType);
  fill(*array, 0.0);
  return array;
}

EncoderCacheManager::Caches EncoderCacheManager::makeInitialCaches(
    const std::vector<std::int64_t>& channelShape, const std::vector<std::int64_t>& timeShape,
    const std::vector<std::int64_t>& lenShape) {
  Caches caches;
  caches.channel = makeZeroArray(channelShape, MLMultiArrayDataType::float32);
  caches.time = makeZeroArray(timeShape, MLMultiArrayDataType::float32);
  caches.length = makeZeroArray(lenShape, MLMultiArrayDataType::int32);
  return caches;
}

EncoderCacheManager::Caches EncoderCacheManager::extractCaches(
    const platform::ml::MLFeatureProvider& output, std::string_view channelName,
    std::string_view timeName, std::string_view lengthName) {
  const auto arrayNamed = [&output](std::string_view name) -> std::shared_ptr<MLMultiArray> {
    const auto value = output.featureValue(name);
    return value ? value->multiArrayValue() : nullptr;
  };
  return {arrayNamed(channelName), arrayNamed(timeName), arrayNamed(lengthName)};
}

}  // namespace corvane
