#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/ml/ml_feature_provider.h"

namespace platform::ml {

// Several inputs (or outputs) of one model, in order.
class MLBatchProvider {
 public:
  virtual ~MLBatchProvider() = default;

  virtual std::size_t count() const = 0;
  virtual const MLFeatureProvider& features(std::size_t index) const = 0;
};

// A batch over a list of providers.
class MLArrayBatchProvider : public MLBatchProvider {
 public:
  explicit MLArrayBatchProvider(std::vector<std::shared_ptr<MLFeatureProvider>> array)
      : array_(std::move(array)) {}

  const std::vector<std::shared_ptr<MLFeatureProvider>>& array() const { return array_; }

  std::size_t count() const override { return array_.size(); }
  const MLFeatureProvider& features(std::size_t index) const override { return *array_.at(index); }

 private:
  std::vector<std::shared_ptr<MLFeatureProvider>> array_;
};

}  // namespace platform::ml
