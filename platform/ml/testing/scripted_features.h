#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ml/ml_feature_provider.h"
#include "platform/ml/ml_model_description.h"
#include "platform/ml/ml_multi_array.h"

namespace platform::ml::testing {

// The pieces scripted models are described and computed with.

// A multi-array feature of `shape` and `type`.
MLFeatureDescription multiArrayFeature(std::string name, std::vector<std::int64_t> shape,
                                       MLMultiArrayDataType type, bool optional = false);

// The multi-array `name` of `provider`; the scripted model has checked that it is there.
const MLMultiArray& inputArray(const MLFeatureProvider& provider, std::string_view name);

// A new array of `source`'s shape and type holding its values.
std::shared_ptr<MLMultiArray> copyOfArray(const MLMultiArray& source);

}  // namespace platform::ml::testing
