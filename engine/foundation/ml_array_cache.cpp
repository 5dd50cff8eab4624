#include "engine/foundation/ml_array_cache.h"

#include <algorithm>

#include "engine/foundation/ane_memory_utils.h"

namespace corvane {

MLArrayCache& MLArrayCache::shared() {
  static MLArrayCache* cache = new MLArrayCache();
  return *cache;
}

std::shared_ptr<platform::ml::MLMultiArray> MLArrayCache::getArray(const Shape& shape,
                                                                   MLMultiArrayDataType dataType) {
  {
    std::lock_guard lock(mutex_);
    const auto found = cache_.find(CacheKey{shape, dataType});
    if (found != cache_.end() && !found->second.empty()) {
      auto array = std::move(found->second.back());
      found->second.pop_back();
      return array;
    }
  }
  return ANEMemoryUtils::createAlignedArray(shape, dataType, true);
}

void MLArrayCache::returnArray(std::shared_ptr<MLMultiArray> array) {
  if (!array) return;
  std::lock_guard lock(mutex_);
  const CacheKey key{array->shape(), array->dataType()};
  const std::size_t keys = cache_.size();
  const auto found = cache_.find(key);
  const std::size_t held = found == cache_.end() ? 0 : found->second.size();
  std::size_t share = 0;
  if (keys <= 1) {
    share = maxCacheSize;
  } else if (keys <= static_cast<std::size_t>(maxCacheSize)) {
    share = maxCacheSize / keys;
  }
  if (held < share) cache_[key].push_back(std::move(array));
}

void MLArrayCache::prewarm(const std::vector<std::pair<Shape, MLMultiArrayDataType>>& shapes) {
  const std::size_t pairs = shapes.size();
  const std::size_t perPair = pairs > static_cast<std::size_t>(maxCacheSize)
                                  ? 0
                                  : std::min<std::size_t>(5, pairs == 0 ? 0 : maxCacheSize / pairs);
  for (const auto& [shape, dataType] : shapes) {
    std::vector<std::shared_ptr<MLMultiArray>> arrays;
    try {
      for (std::size_t i = 0; i < perPair; ++i) {
        arrays.push_back(ANEMemoryUtils::createAlignedArray(shape, dataType, true));
      }
    } catch (const std::exception&) {
      // A shape that cannot be made is simply not prewarmed; getArray reports it when asked.
      continue;
    }
    std::lock_guard lock(mutex_);
    cache_[CacheKey{shape, dataType}] = std::move(arrays);
  }
}

void MLArrayCache::clear() {
  std::lock_guard lock(mutex_);
  cache_.clear();
}

std::size_t MLArrayCache::count(const Shape& shape, MLMultiArrayDataType dataType) const {
  std::lock_guard lock(mutex_);
  const auto found = cache_.find(CacheKey{shape, dataType});
  return found == cache_.end() ? 0 : found->second.size();
}

}  // namespace corvane
