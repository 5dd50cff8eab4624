#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/ml/ml_multi_array_data_type.h"

namespace platform::ml {

// A multi-dimensional array of numbers: shape and strides in elements (outermost first), an
// element type and a data pointer. Arrays are shared objects: every holder of the pointer sees
// the same memory, and a model writes into an array it was handed as an output backing.
//
// Elements are addressed through the strides, so an array whose rows are padded (innermost
// stride 1, outer strides larger than the packed ones) reads and writes only its real elements.
// An empty shape makes a rank-0 array: one element, no strides.
class MLMultiArray {
 public:
  using Deallocator = std::function<void(void*)>;

  // A new array with packed strides over zero-filled, 64-byte-aligned memory. Throws
  // MLModelError(generic) for a negative dimension or a size that cannot be allocated.
  static std::shared_ptr<MLMultiArray> create(std::vector<std::int64_t> shape,
                                              MLMultiArrayDataType dataType);
  // The same, every element set to `initialValue` (converted to the element type).
  static std::shared_ptr<MLMultiArray> create(std::vector<std::int64_t> shape,
                                              MLMultiArrayDataType dataType, double initialValue);
  // An array over memory the caller owns. `deallocator` (may be empty) runs when the array is
  // destroyed. Throws MLModelError(generic) when the shape has a negative dimension, or when the
  // strides do not have one entry per dimension.
  static std::shared_ptr<MLMultiArray> create(void* data, std::vector<std::int64_t> shape,
                                              MLMultiArrayDataType dataType,
                                              std::vector<std::int64_t> strides,
                                              Deallocator deallocator);

  ~MLMultiArray();
  MLMultiArray(const MLMultiArray&) = delete;
  MLMultiArray& operator=(const MLMultiArray&) = delete;

  const std::vector<std::int64_t>& shape() const { return shape_; }
  const std::vector<std::int64_t>& strides() const { return strides_; }
  MLMultiArrayDataType dataType() const { return dataType_; }
  // Number of elements: the product of the shape.
  std::int64_t count() const { return count_; }
  void* dataPointer() const { return data_; }
  template <typename T>
  T* data() const {
    return static_cast<T*>(data_);
  }
  // Bytes from the first to the last element, padding included; count() × element size for a
  // packed array.
  std::size_t storageByteCount() const { return storageByteCount_; }
  // True when the strides are the packed row-major strides of the shape.
  bool isPacked() const { return packed_; }

  // Element offset in memory of a multi-index (one entry per dimension).
  std::int64_t memoryOffset(std::span<const std::int64_t> index) const;
  // Element offset in memory of the element at row-major position `linearIndex`.
  std::int64_t memoryOffset(std::int64_t linearIndex) const;

  // Element access by row-major position or by multi-index, as a number.
  double value(std::int64_t linearIndex) const;
  void setValue(std::int64_t linearIndex, double value);
  double value(std::span<const std::int64_t> index) const;
  void setValue(std::span<const std::int64_t> index, double value);

  // Number at / into a memory offset (not a logical position).
  double valueAtOffset(std::int64_t offset) const;
  void setValueAtOffset(std::int64_t offset, double value);

 private:
  MLMultiArray(void* data, std::vector<std::int64_t> shape, std::vector<std::int64_t> strides,
               MLMultiArrayDataType dataType, Deallocator deallocator);

  void* data_;
  std::vector<std::int64_t> shape_;
  std::vector<std::int64_t> strides_;
  MLMultiArrayDataType dataType_;
  std::int64_t count_;
  std::size_t storageByteCount_;
  bool packed_;
  Deallocator deallocator_;
};

// Packed row-major strides of a shape.
std::vector<std::int64_t> packedStrides(std::span<const std::int64_t> shape);

}  // namespace platform::ml
