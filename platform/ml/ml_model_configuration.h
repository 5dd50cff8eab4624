#pragma once

#include <optional>
#include <string>

#include "platform/ml/ml_compute_units.h"

namespace platform::ml {

// How a model is loaded. `functionName` picks one function of a multifunction model; absent
// means the model's default function.
struct MLModelConfiguration {
  MLComputeUnits computeUnits = MLComputeUnits::all;
  bool allowLowPrecisionAccumulationOnGPU = false;
  std::optional<std::string> functionName;

  bool operator==(const MLModelConfiguration&) const = default;
};

}  // namespace platform::ml
