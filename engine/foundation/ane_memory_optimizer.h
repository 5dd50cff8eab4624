#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "engine/foundation/zero_copy_diarizer_feature_provider.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {

// A lock-guarded pool of Neural-Engine-aligned arrays by name, so a model's input and state
// buffers are made once and reused across predictions. Failures are DiarizerError.
class ANEMemoryOptimizer {
 public:
  using MLMultiArray = platform::ml::MLMultiArray;
  using MLMultiArrayDataType = platform::ml::MLMultiArrayDataType;

  ANEMemoryOptimizer() = default;
  ANEMemoryOptimizer(const ANEMemoryOptimizer&) = delete;
  ANEMemoryOptimizer& operator=(const ANEMemoryOptimizer&) = delete;

  // The array pooled under `key` when its shape and type match (contents as last left),
  // otherwise a new zero-filled one stored under the key. Throws
  // DiarizerError(memoryAllocationFailed).
  std::shared_ptr<MLMultiArray> getPooledBuffer(const std::string& key,
                                                std::span<const std::int64_t> shape,
                                                MLMultiArrayDataType dataType);
  // A new zero-filled array under `key`, replacing any earlier one.
  void preallocateBuffer(const std::string& key, std::span<const std::int64_t> shape,
                         MLMultiArrayDataType dataType);
  void clearBufferPool();

  // A new zero-filled aligned array, not pooled; any failure is
  // DiarizerError(memoryAllocationFailed).
  std::shared_ptr<MLMultiArray> createAlignedArray(std::span<const std::int64_t> shape,
                                                   MLMultiArrayDataType dataType) const;

  // Writes min(count − offset, samples) samples into a float32 array from element `offset` on
  // (memory order), and with `zeroPad` clears the rest. Throws DiarizerError(invalidArrayBounds)
  // when `offset` is negative or past the element count; another element type is left
  // untouched.
  static void optimizedCopy(std::span<const float> samples, MLMultiArray& destination,
                            std::int64_t offset, bool zeroPad);

  // A view of the source from element `offset` with aligned strides. Throws
  // DiarizerError(invalidArrayBounds) when it would reach past the source's capacity.
  static std::shared_ptr<MLMultiArray> createZeroCopyView(const MLMultiArray& source,
                                                          std::span<const std::int64_t> shape,
                                                          std::int64_t offset);

  // One provider with "waveform" and "mask" per pair, up to the shorter list.
  static std::vector<std::shared_ptr<ZeroCopyDiarizerFeatureProvider>> makeDiarizerProviders(
      const std::vector<std::shared_ptr<MLMultiArray>>& waveforms,
      const std::vector<std::shared_ptr<MLMultiArray>>& masks);

 private:
  std::map<std::string, std::shared_ptr<MLMultiArray>> bufferPool_;
  std::mutex bufferLock_;
};

}  // namespace corvane
