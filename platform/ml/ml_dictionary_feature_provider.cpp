#include "platform/ml/ml_dictionary_feature_provider.h"

namespace platform::ml {

MLDictionaryFeatureProvider::MLDictionaryFeatureProvider(Dictionary dictionary)
    : dictionary_(std::move(dictionary)) {}

MLDictionaryFeatureProvider::MLDictionaryFeatureProvider(
    const std::map<std::string, std::shared_ptr<MLMultiArray>>& arrays) {
  for (const auto& [name, array] : arrays) dictionary_.emplace(name, MLFeatureValue(array));
}

std::set<std::string> MLDictionaryFeatureProvider::featureNames() const {
  std::set<std::string> names;
  for (const auto& entry : dictionary_) names.insert(entry.first);
  return names;
}

std::optional<MLFeatureValue> MLDictionaryFeatureProvider::featureValue(
    std::string_view featureName) const {
  const auto found = dictionary_.find(featureName);
  if (found == dictionary_.end()) return std::nullopt;
  return found->second;
}

}  // namespace platform::ml
