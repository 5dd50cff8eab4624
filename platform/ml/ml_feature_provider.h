#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/ml/ml_feature_value.h"

namespace platform::ml {

// Orders feature names by length, then bytes: lookups in a map keyed by it compare bytes only
// for names of equal length, which keeps the per-prediction lookups cheap.
struct FeatureNameLess {
  using is_transparent = void;
  bool operator()(std::string_view left, std::string_view right) const {
    return left.size() != right.size() ? left.size() < right.size() : left < right;
  }
};

// A model's input or output: named feature values. A prediction asks its input provider for
// every value it needs each time it runs, so a provider over arrays the caller rewrites hands
// the new contents to every prediction.
class MLFeatureProvider {
 public:
  virtual ~MLFeatureProvider() = default;

  virtual std::set<std::string> featureNames() const = 0;
  // The value of a feature, or none when the provider has no such feature.
  virtual std::optional<MLFeatureValue> featureValue(std::string_view featureName) const = 0;
};

}  // namespace platform::ml
