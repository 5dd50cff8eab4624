#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "platform/ml/ml_feature_provider.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {

// The input of one decoder step: a few named arrays held in place. It is made on the stack for
// every step, where a map of names would cost a heap allocation per name and step.
class NemotronStepFeatures final : public platform::ml::MLFeatureProvider {
 public:
  static constexpr std::size_t capacity = 6;
  using Feature = std::pair<std::string_view, std::shared_ptr<platform::ml::MLMultiArray>>;

  NemotronStepFeatures(std::initializer_list<Feature> features) {
    for (const Feature& feature : features) add(feature.first, feature.second);
  }

  // Names are string literals or otherwise outlive the provider.
  void add(std::string_view name, std::shared_ptr<platform::ml::MLMultiArray> array) {
    if (count_ == capacity) throw std::length_error("A decoder step takes at most six inputs");
    features_[count_++] = {name, std::move(array)};
  }

  std::set<std::string> featureNames() const override {
    std::set<std::string> names;
    for (std::size_t i = 0; i < count_; ++i) names.emplace(features_[i].first);
    return names;
  }

  std::optional<platform::ml::MLFeatureValue> featureValue(
      std::string_view featureName) const override {
    const auto end = features_.begin() + static_cast<std::ptrdiff_t>(count_);
    const auto found = std::find_if(features_.begin(), end, [featureName](const Feature& feature) {
      return feature.first == featureName;
    });
    if (found == end || !found->second) return std::nullopt;
    return platform::ml::MLFeatureValue(found->second);
  }

 private:
  std::array<Feature, capacity> features_{};
  std::size_t count_ = 0;
};

}  // namespace corvane
