#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ml/ml_feature_value.h"
#include "platform/ml/ml_multi_array_data_type.h"

namespace platform::ml {

enum class MLMultiArrayShapeConstraintType : int { unspecified = 1, enumerated = 2, range = 3 };

// Allowed sizes of one dimension; `upperBound` -1 means unbounded.
struct MLSizeRange {
  std::int64_t lowerBound = 1;
  std::int64_t upperBound = -1;

  bool operator==(const MLSizeRange&) const = default;
};

// Which shapes a flexible multi-array feature accepts. A fixed shape is `unspecified`.
struct MLMultiArrayShapeConstraint {
  MLMultiArrayShapeConstraintType type = MLMultiArrayShapeConstraintType::unspecified;
  std::vector<std::vector<std::int64_t>> enumeratedShapes;  // for `enumerated`
  std::vector<MLSizeRange> sizeRangeForDimension;           // for `range`

  bool operator==(const MLMultiArrayShapeConstraint&) const = default;
};

// A multi-array feature's declared shape and element type. A dimension of -1 in `shape` is
// flexible and has no default size.
struct MLMultiArrayConstraint {
  std::vector<std::int64_t> shape;
  MLMultiArrayDataType dataType = MLMultiArrayDataType::float32;
  MLMultiArrayShapeConstraint shapeConstraint;

  bool operator==(const MLMultiArrayConstraint&) const = default;
};

// A state buffer's shape and element type.
struct MLStateConstraint {
  std::vector<std::int64_t> bufferShape;
  MLMultiArrayDataType dataType = MLMultiArrayDataType::float32;

  bool operator==(const MLStateConstraint&) const = default;
};

struct MLFeatureDescription {
  std::string name;
  MLFeatureType type = MLFeatureType::multiArray;
  bool isOptional = false;
  std::optional<MLMultiArrayConstraint> multiArrayConstraint;
  std::optional<MLStateConstraint> stateConstraint;

  bool operator==(const MLFeatureDescription&) const = default;
};

// The model's own text fields and the creator's free key-value pairs.
struct MLModelMetadata {
  std::string description;
  std::string author;
  std::string license;
  std::string versionString;
  std::map<std::string, std::string> creatorDefined;

  bool operator==(const MLModelMetadata&) const = default;
};

// What a loaded model takes and gives. Descriptions keep the model's own order; a model with
// at least one state description is stateful.
struct MLModelDescription {
  std::vector<MLFeatureDescription> inputDescriptions;
  std::vector<MLFeatureDescription> outputDescriptions;
  std::vector<MLFeatureDescription> stateDescriptions;
  MLModelMetadata metadata;

  const MLFeatureDescription* input(std::string_view name) const;
  const MLFeatureDescription* output(std::string_view name) const;
  const MLFeatureDescription* state(std::string_view name) const;
};

}  // namespace platform::ml
