#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/ml/ml_multi_array_data_type.h"

namespace platform::ml {
class MLFeatureProvider;
class MLMultiArray;
}  // namespace platform::ml

namespace corvane {

// Builds the zero state a cache-aware streaming encoder takes at the start of a stream, and reads
// the updated state back out of a prediction.
struct EncoderCacheManager {
  struct CacheConfig {
    std::vector<std::int64_t> channelShape;
    std::vector<std::int64_t> timeShape;
    std::vector<std::int64_t> lenShape;

    bool operator==(const CacheConfig&) const = default;
  };

  struct Caches {
    std::shared_ptr<platform::ml::MLMultiArray> channel;
    std::shared_ptr<platform::ml::MLMultiArray> time;
    std::shared_ptr<platform::ml::MLMultiArray> length;
  };

  // The end-of-utterance encoder's cache shapes; the same for every chunk size.
  static const CacheConfig& endOfUtteranceCacheConfig();

  // A new array of `shape` and `dataType` with every element zero. The array layer's errors
  // (a negative dimension, a size beyond memory) pass through.
  static std::shared_ptr<platform::ml::MLMultiArray> makeZeroArray(
      const std::vector<std::int64_t>& shape, platform::ml::MLMultiArrayDataType dataType);
  // float32 channel and time caches and an int32 length, all zero; the first failure is thrown.
  static Caches makeInitialCaches(const std::vector<std::int64_t>& channelShape,
                                  const std::vector<std::int64_t>& timeShape,
                                  const std::vector<std::int64_t>& lenShape);
  // The three named outputs as arrays; null for a name the output lacks or holds as a non-array.
  static Caches extractCaches(const platform::ml::MLFeatureProvider& output,
                              std::string_view channelName, std::string_view timeName,
                              std::string_view lengthName);
};

}  // namespace corvane
