#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "platform/ml/ml_multi_array.h"

namespace ferrowind {

// An initial value; an array is filled only when the value's type is the one its element type
// takes (float for float16 and float32, double for float64, int32 for int32, int8 for int8).
using MLMultiArrayFillValue = std::variant<float, double, std::int32_t, std::int8_t>;

// A new array of `shape`. Float16 arrays get rows padded to 64 bytes, as the image buffers that
// hold them elsewhere do, so every reader must go through the strides; one whose rows cannot be
// laid out (an empty shape, a negative dimension, a size beyond memory) throws
// MLMultiArrayCreationError(pixelBufferFailed). Other types throw platform::ml::MLModelError for
// a negative dimension; an empty shape gives them a rank-0 array of one element.
std::shared_ptr<platform::ml::MLMultiArray> initFilled(std::vector<std::int64_t> shape,
                                                       platform::ml::MLMultiArrayDataType dataType,
                                                       MLMultiArrayFillValue initialValue);

// An int32 array of the values: shape [1, ..., 1, n] with `rank` dimensions (at least one).
std::shared_ptr<platform::ml::MLMultiArray> fromIntArray(std::span<const std::int64_t> values,
                                                         std::size_t rank);

// Sum of index × stride over the positions both lists have; the array's strides by default.
std::int64_t linearOffset(const platform::ml::MLMultiArray& array,
                          std::span<const std::int64_t> index,
                          std::optional<std::span<const std::int64_t>> strides = std::nullopt);

// Writes `value` at each index (positions read with the array's strides, as linearOffset
// does) and returns how many elements it wrote. Only a value of the array's element type (as
// initFilled takes it) is written, and only at an index whose positions lie inside the shape;
// any other is skipped, so no index reaches outside the array.
std::size_t fill(platform::ml::MLMultiArray& array,
                 std::span<const std::vector<std::int64_t>> indexes, MLMultiArrayFillValue value);

// Writes `value` over [from, to) of the last dimension of a float32 [1, 1, n] array, clamped to
// [0, n): an id a caller got from a mismatched tokenizer never writes outside the array.
void fillLastDimension(platform::ml::MLMultiArray& array, std::int64_t from, std::int64_t to,
                       float value);

}  // namespace ferrowind
