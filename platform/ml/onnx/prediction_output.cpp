#include "platform/ml/onnx/prediction_output.h"

namespace platform::ml::onnx {

std::set<std::string> PredictionOutput::featureNames() const {
  std::set<std::string> names;
  for (std::size_t i = 0; i < size_; ++i) names.insert(entries_[i].name);
  return names;
}

std::optional<MLFeatureValue> PredictionOutput::featureValue(std::string_view name) const {
  for (std::size_t i = 0; i < size_; ++i) {
    if (entries_[i].name == name) return MLFeatureValue(entries_[i].value);
  }
  return std::nullopt;
}

}  // namespace platform::ml::onnx
