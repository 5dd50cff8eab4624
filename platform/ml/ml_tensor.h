#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/ml/ml_multi_array_data_type.h"

namespace platform::ml {

class MLMultiArray;

// A shaped, typed value, as the runtime's tensor operations hand one over. Its scalars live in a
// packed multi-array of its own that nothing else can reach, so a tensor never changes once made
// and copies of it share that storage.
class MLTensor {
 public:
  // A copy of the array's elements (read through its strides), in the array's element type.
  explicit MLTensor(const MLMultiArray& array);
  // Scalars in row-major order. Throws MLModelError(generic) when they do not fill the shape or
  // the shape has a negative dimension.
  MLTensor(std::vector<std::int64_t> shape, std::span<const float> scalars);
  MLTensor(std::vector<std::int64_t> shape, std::span<const std::int32_t> scalars);

  const std::vector<std::int64_t>& shape() const;
  MLMultiArrayDataType scalarType() const;
  std::int64_t scalarCount() const;

  // The scalars in row-major order. Throws MLModelError(generic) when the tensor holds scalars of
  // another type.
  std::vector<float> floatScalars() const;
  std::vector<std::int32_t> int32Scalars() const;

 private:
  std::shared_ptr<const MLMultiArray> storage_;
};

}  // namespace platform::ml
