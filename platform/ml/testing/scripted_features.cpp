#include "platform/ml/testing/scripted_features.h"

#include <utility>

namespace platform::ml::testing {

MLFeatureDescription multiArrayFeature(std::string name, std::vector<std::int64_t> shape,
                                       MLMultiArrayDataType type, bool optional) {
  MLFeatureDescription description;
  description.name = std::move(name);
  description.isOptional = optional;
  description.multiArrayConstraint = MLMultiArrayConstraint{std::move(shape), type, {}};
  return description;
}

const MLMultiArray& inputArray(const MLFeatureProvider& provider, std::string_view name) {
  return *provider.featureValue(name)->multiArrayValue();
}

std::shared_ptr<MLMultiArray> copyOfArray(const MLMultiArray& source) {
  auto copy = MLMultiArray::create(source.shape(), source.dataType());
  for (std::int64_t i = 0; i < source.count(); ++i) copy->setValue(i, source.value(i));
  return copy;
}

}  // namespace platform::ml::testing
