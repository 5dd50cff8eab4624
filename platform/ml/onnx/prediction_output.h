#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/ml/ml_feature_provider.h"

namespace platform::ml::onnx {

// The provider a prediction returns. Providers are recycled by the call context once their
// caller has let go of them; a recycled one keeps its arrays until it is refilled, so a caller
// that passes the same backings every time costs no reference counting here.
class PredictionOutput final : public MLFeatureProvider {
 public:
  void clear() { size_ = 0; }
  // One engine fills its providers with the same outputs in the same order, so a recycled
  // entry already has its name.
  void add(const std::string& name, const std::shared_ptr<MLMultiArray>& value) {
    if (size_ == entries_.size()) entries_.push_back(Entry{name, nullptr});
    Entry& entry = entries_[size_++];
    if (entry.value != value) entry.value = value;
  }

  std::set<std::string> featureNames() const override;
  std::optional<MLFeatureValue> featureValue(std::string_view name) const override;

 private:
  struct Entry {
    std::string name;
    std::shared_ptr<MLMultiArray> value;
  };
  std::vector<Entry> entries_;
  std::size_t size_ = 0;
};

}  // namespace platform::ml::onnx
