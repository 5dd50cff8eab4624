#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/ml/ml_feature_provider.h"
#include "platform/ml/ml_multi_array.h"

namespace platform::ml {

// Options of one prediction. `outputBackings` names arrays the model writes its outputs into in
// place; the returned provider then hands back those very arrays. An output without a backing
// comes back as a new array that the caller may keep.
struct MLPredictionOptions {
  std::map<std::string, std::shared_ptr<MLMultiArray>, FeatureNameLess> outputBackings;
};

}  // namespace platform::ml
