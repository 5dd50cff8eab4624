#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/ml/ml_feature_provider.h"

namespace platform::ml {

// A feature provider over a fixed map of names to values.
class MLDictionaryFeatureProvider : public MLFeatureProvider {
 public:
  using Dictionary = std::map<std::string, MLFeatureValue, FeatureNameLess>;

  explicit MLDictionaryFeatureProvider(Dictionary dictionary);
  // Convenience: each array wrapped in a feature value.
  explicit MLDictionaryFeatureProvider(
      const std::map<std::string, std::shared_ptr<MLMultiArray>>& arrays);

  const Dictionary& dictionary() const { return dictionary_; }

  std::set<std::string> featureNames() const override;
  std::optional<MLFeatureValue> featureValue(std::string_view featureName) const override;

 private:
  Dictionary dictionary_;
};

}  // namespace platform::ml
