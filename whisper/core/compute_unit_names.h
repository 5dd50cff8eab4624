#pragma once

#include <string_view>

#include "platform/ml/ml_compute_units.h"

namespace ferrowind {

// "cpuOnly", "cpuAndGPU", "all", "cpuAndNeuralEngine"; "unknown" for any other value.
std::string_view caseName(platform::ml::MLComputeUnits units);
// What a person is shown: "CPU", "GPU", "All", "Neural Engine"; "Unknown" for any other value.
std::string_view displayName(platform::ml::MLComputeUnits units);

}  // namespace ferrowind
