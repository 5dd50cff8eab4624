#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/ml/ml_feature_provider.h"

namespace corvane {

// A model input over existing feature values (arrays are shared, never copied).
class ZeroCopyDiarizerFeatureProvider : public platform::ml::MLFeatureProvider {
 public:
  using Features = std::map<std::string, platform::ml::MLFeatureValue, std::less<>>;

  explicit ZeroCopyDiarizerFeatureProvider(Features features);

  const Features& features() const { return features_; }
  std::set<std::string> featureNames() const override;
  std::optional<platform::ml::MLFeatureValue> featureValue(
      std::string_view featureName) const override;

  // `features` plus, under `inputName`, the other provider's `outputName` value; none when the
  // other provider has no such value.
  static std::shared_ptr<ZeroCopyDiarizerFeatureProvider> chaining(
      const platform::ml::MLFeatureProvider& other, std::string_view outputName,
      const std::string& inputName, Features features);

 private:
  Features features_;
};

}  // namespace corvane
