#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/error/error.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {

enum class ANEMemoryErrorKind { allocationFailed, invalidShape, unsupportedDataType };

class ANEMemoryError : public platform::KindedError<ANEMemoryErrorKind> {
 public:
  explicit ANEMemoryError(ANEMemoryErrorKind kind);
};

// Arrays laid out for the Neural Engine: 64-byte aligned, the innermost dimension of rank-2 and
// higher shapes padded to a multiple of 16 elements.
namespace ANEMemoryUtils {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using Shape = std::vector<std::int64_t>;

// [3, 10] → [16, 1]; [2, 3, 10] → [48, 16, 1]; rank 1 is dense; rank 0 has no strides.
Shape calculateOptimalStrides(std::span<const std::int64_t> shape);
// Elements an array of these strides spans: stride[0] × shape[0] (1 for rank 0).
std::int64_t capacityOf(std::span<const std::int64_t> shape, std::span<const std::int64_t> strides);
// 2 for float16, 8 for float64, 4 otherwise.
std::size_t elementSize(MLMultiArrayDataType dataType);

// Bytes createAlignedArray allocates: the padded element count × width, rounded up to a multiple
// of 64 and at least 64. None when the size does not fit.
std::optional<std::int64_t> alignedByteCount(std::span<const std::int64_t> shape,
                                             MLMultiArrayDataType dataType);

// A new array over 64-byte-aligned memory (a multiple of 64 bytes, at least 64), freed with the
// array. Throws ANEMemoryError(allocationFailed) or the model layer's error.
std::shared_ptr<MLMultiArray> createAlignedArray(std::span<const std::int64_t> shape,
                                                 MLMultiArrayDataType dataType, bool zeroFill);

// A view of the source's memory from `offset` elements on; it owns nothing and must not outlive
// the source. Throws ANEMemoryError(invalidShape) when it would reach past the source.
std::shared_ptr<MLMultiArray> createZeroCopyView(
    const MLMultiArray& source, std::int64_t offset, std::span<const std::int64_t> shape,
    std::optional<std::span<const std::int64_t>> strides = std::nullopt);

// A new float16 array of the same shape. Throws ANEMemoryError(unsupportedDataType) unless the
// source is float32.
std::shared_ptr<MLMultiArray> convertToFloat16(const MLMultiArray& array);

// Copies between arrays of equal shape and type whose innermost stride is 1, honouring each
// side's strides. Throws ANEMemoryError(invalidShape) when shapes, types or innermost strides
// differ.
void copyArray(const MLMultiArray& from, MLMultiArray& to);

}  // namespace ANEMemoryUtils

// Reads the first and last element so both ends of the memory are touched before a prediction.
void prefetch(const platform::ml::MLMultiArray& array);

}  // namespace corvane
