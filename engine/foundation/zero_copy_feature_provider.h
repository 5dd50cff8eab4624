#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/ml/ml_feature_provider.h"

namespace corvane {

// Hands existing feature values to a model without copying them.
class ZeroCopyFeatureProvider : public platform::ml::MLFeatureProvider {
 public:
  using Features = std::map<std::string, platform::ml::MLFeatureValue, std::less<>>;

  explicit ZeroCopyFeatureProvider(Features features);

  const Features& features() const { return features_; }
  std::set<std::string> featureNames() const override;
  std::optional<platform::ml::MLFeatureValue> featureValue(
      std::string_view featureName) const override;

  // A provider whose only feature is the source's `outputName` value under `inputName`; none
  // when the source has no such feature. Feeds one model's output to the next without a copy.
  static std::shared_ptr<ZeroCopyFeatureProvider> chain(
      const platform::ml::MLFeatureProvider& source, std::string_view outputName,
      const std::string& inputName);

 private:
  Features features_;
};

}  // namespace corvane
