#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/ml/ml_multi_array.h"

namespace corvane {

// A pool of Neural-Engine-aligned arrays by shape and element type, so recognizers do not make a
// new array for every chunk. Arrays returned beyond a key's share of the 100-array budget are
// dropped. Operations run one at a time.
class MLArrayCache {
 public:
  using MLMultiArray = platform::ml::MLMultiArray;
  using MLMultiArrayDataType = platform::ml::MLMultiArrayDataType;
  using Shape = std::vector<std::int64_t>;

  struct CacheKey {
    Shape shape;
    MLMultiArrayDataType dataType;

    auto operator<=>(const CacheKey&) const = default;
  };

  static constexpr int maxCacheSize = 100;

  static MLArrayCache& shared();

  MLArrayCache() = default;
  MLArrayCache(const MLArrayCache&) = delete;
  MLArrayCache& operator=(const MLArrayCache&) = delete;

  // The newest pooled array of that key (contents as last left), else a new zero-filled one.
  // Throws what ANEMemoryUtils::createAlignedArray throws.
  std::shared_ptr<MLMultiArray> getArray(const Shape& shape, MLMultiArrayDataType dataType);
  // Keeps the array for reuse when its key holds fewer than its share of the budget.
  void returnArray(std::shared_ptr<MLMultiArray> array);
  // Replaces the pool of each key with min(5, 100 / n) new arrays (none above 100 pairs).
  void prewarm(const std::vector<std::pair<Shape, MLMultiArrayDataType>>& shapes);
  // Drops every pooled array.
  void clear();

  // Arrays pooled under a key.
  std::size_t count(const Shape& shape, MLMultiArrayDataType dataType) const;

 private:
  mutable std::mutex mutex_;
  std::map<CacheKey, std::vector<std::shared_ptr<MLMultiArray>>> cache_;
};

}  // namespace corvane
