#include "engine/foundation/ane_memory_optimizer.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/ane_memory_utils.h"
#include "engine/foundation/diarizer_error.h"

namespace corvane {

namespace {

bool matches(const platform::ml::MLMultiArray& array, std::span<const std::int64_t> shape,
             platform::ml::MLMultiArrayDataType dataType) {
  return array.dataType() == dataType &&
         std::equal(array.shape().begin(), array.shape().end(), shape.begin(), shape.end());
}

}  // namespace

std::shared_ptr<platform::ml::MLMultiArray> ANEMemoryOptimizer::getPooledBuffer(
    const std::string& key, std::span<const std::int64_t> shape, MLMultiArrayDataType dataType) {
  std::lock_guard lock(bufferLock_);
  const auto found = bufferPool_.find(key);
  if (found != bufferPool_.end() && matches(*found->second, shape, dataType)) return found->second;
  auto array = createAlignedArray(shape, dataType);
  bufferPool_[key] = array;
  return array;
}

void ANEMemoryOptimizer::preallocateBuffer(const std::string& key,
                                           std::span<const std::int64_t> shape,
                                           MLMultiArrayDataType dataType) {
  std::lock_guard lock(bufferLock_);
  bufferPool_[key] = createAlignedArray(shape, dataType);
}

void ANEMemoryOptimizer::clearBufferPool() {
  std::lock_guard lock(bufferLock_);
  bufferPool_.clear();
}

std::shared_ptr<platform::ml::MLMultiArray> ANEMemoryOptimizer::createAlignedArray(
    std::span<const std::int64_t> shape, MLMultiArrayDataType dataType) const {
  try {
    return ANEMemoryUtils::createAlignedArray(shape, dataType, true);
  } catch (...) {
    throw DiarizerError(DiarizerErrorKind::memoryAllocationFailed);
  }
}

void ANEMemoryOptimizer::optimizedCopy(std::span<const float> samples, MLMultiArray& destination,
                                       std::int64_t offset, bool zeroPad) {
  if (destination.dataType() != MLMultiArrayDataType::float32) return;
  const std::int64_t count = destination.count();
  if (offset < 0 || offset > count) throw DiarizerError(DiarizerErrorKind::invalidArrayBounds);
  const std::int64_t n = std::min(count - offset, static_cast<std::int64_t>(samples.size()));
  float* data = destination.data<float>();
  if (n > 0)
    std::memmove(data + offset, samples.data(), static_cast<std::size_t>(n) * sizeof(float));
  if (zeroPad && offset + n < count) {
    std::memset(data + offset + n, 0, static_cast<std::size_t>(count - offset - n) * sizeof(float));
  }
}

std::shared_ptr<platform::ml::MLMultiArray> ANEMemoryOptimizer::createZeroCopyView(
    const MLMultiArray& source, std::span<const std::int64_t> shape, std::int64_t offset) {
  const auto strides = ANEMemoryUtils::calculateOptimalStrides(shape);
  const std::int64_t size = ANEMemoryUtils::capacityOf(shape, strides);
  const std::int64_t capacity = ANEMemoryUtils::capacityOf(source.shape(), source.strides());
  if (offset < 0 || size > capacity || offset > capacity - size) {
    throw DiarizerError(DiarizerErrorKind::invalidArrayBounds);
  }
  void* start = static_cast<char*>(source.dataPointer()) +
                offset * static_cast<std::int64_t>(ANEMemoryUtils::elementSize(source.dataType()));
  return MLMultiArray::create(start, std::vector<std::int64_t>(shape.begin(), shape.end()),
                              source.dataType(), strides, {});
}

std::vector<std::shared_ptr<ZeroCopyDiarizerFeatureProvider>>
ANEMemoryOptimizer::makeDiarizerProviders(
    const std::vector<std::shared_ptr<MLMultiArray>>& waveforms,
    const std::vector<std::shared_ptr<MLMultiArray>>& masks) {
  std::vector<std::shared_ptr<ZeroCopyDiarizerFeatureProvider>> providers;
  const std::size_t pairs = std::min(waveforms.size(), masks.size());
  providers.reserve(pairs);
  for (std::size_t i = 0; i < pairs; ++i) {
    ZeroCopyDiarizerFeatureProvider::Features features;
    features.emplace("waveform", platform::ml::MLFeatureValue(waveforms[i]));
    features.emplace("mask", platform::ml::MLFeatureValue(masks[i]));
    providers.push_back(std::make_shared<ZeroCopyDiarizerFeatureProvider>(std::move(features)));
  }
  return providers;
}

}  // namespace corvane
