#pragma once

#include <memory>
#include <utility>

#include "platform/ml/ml_multi_array.h"

namespace platform::ml {

// Kinds of features a model description can name, with their raw values.
enum class MLFeatureType : int {
  invalid = 0,
  int64 = 1,
  double_ = 2,
  string = 3,
  image = 4,
  multiArray = 5,
  dictionary = 6,
  sequence = 7,
  state = 8,
};

// One named value handed to or returned by a model. It wraps its array without copying it: what
// is written into the array later is what a model reads.
class MLFeatureValue {
 public:
  explicit MLFeatureValue(std::shared_ptr<MLMultiArray> multiArray)
      : multiArray_(std::move(multiArray)) {}

  MLFeatureType type() const {
    return multiArray_ ? MLFeatureType::multiArray : MLFeatureType::invalid;
  }
  const std::shared_ptr<MLMultiArray>& multiArrayValue() const& { return multiArray_; }
  std::shared_ptr<MLMultiArray> multiArrayValue() && { return std::move(multiArray_); }

 private:
  std::shared_ptr<MLMultiArray> multiArray_;
};

}  // namespace platform::ml
