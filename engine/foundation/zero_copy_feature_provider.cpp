#include "engine/foundation/zero_copy_feature_provider.h"

#include <utility>

namespace corvane {

ZeroCopyFeatureProvider::ZeroCopyFeatureProvider(Features features)
    : features_(std::move(features)) {}

std::set<std::string> ZeroCopyFeatureProvider::featureNames() const {
  std::set<std::string> names;
  for (const auto& [name, value] : features_) names.insert(name);
  return names;
}

std::optional<platform::ml::MLFeatureValue> ZeroCopyFeatureProvider::featureValue(
    std::string_view featureName) const {
  const auto found = features_.find(featureName);
  if (found == features_.end()) return std::nullopt;
  return found->second;
}

std::shared_ptr<ZeroCopyFeatureProvider> ZeroCopyFeatureProvider::chain(
    const platform::ml::MLFeatureProvider& source, std::string_view outputName,
    const std::string& inputName) {
  auto value = source.featureValue(outputName);
  if (!value) return nullptr;
  Features features;
  features.emplace(inputName, std::move(*value));
  return std::make_shared<ZeroCopyFeatureProvider>(std::move(features));
}

}  // namespace corvane
