#include "engine/foundation/zero_copy_diarizer_feature_provider.h"

#include <utility>

namespace corvane {

ZeroCopyDiarizerFeatureProvider::ZeroCopyDiarizerFeatureProvider(Features features)
    : features_(std::move(features)) {}

std::set<std::string> ZeroCopyDiarizerFeatureProvider::featureNames() const {
  std::set<std::string> names;
  for (const auto& [name, value] : features_) names.insert(name);
  return names;
}

std::optional<platform::ml::MLFeatureValue> ZeroCopyDiarizerFeatureProvider::featureValue(
    std::string_view featureName) const {
  const auto found = features_.find(featureName);
  if (found == features_.end()) return std::nullopt;
  return found->second;
}

std::shared_ptr<ZeroCopyDiarizerFeatureProvider> ZeroCopyDiarizerFeatureProvider::chaining(
    const platform::ml::MLFeatureProvider& other, std::string_view outputName,
    const std::string& inputName, Features features) {
  auto value = other.featureValue(outputName);
  if (!value) return nullptr;
  features.insert_or_assign(inputName, std::move(*value));
  return std::make_shared<ZeroCopyDiarizerFeatureProvider>(std::move(features));
}

}  // namespace corvane
