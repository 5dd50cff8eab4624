#include "whisper/core/compute_unit_names.h"

namespace ferrowind {

using platform::ml::MLComputeUnits;

std::string_view caseName(MLComputeUnits units) {
  switch (units) {
    case MLComputeUnits::cpuOnly:
      return "cpuOnly";
    case MLComputeUnits::cpuAndGPU:
      return "cpuAndGPU";
    case MLComputeUnits::all:
      return "all";
    case MLComputeUnits::cpuAndNeuralEngine:
      return "cpuAndNeuralEngine";
  }
  return "unknown";
}

std::string_view displayName(MLComputeUnits units) {
  switch (units) {
    case MLComputeUnits::cpuOnly:
      return "CPU";
    case MLComputeUnits::cpuAndGPU:
      return "GPU";
    case MLComputeUnits::all:
      return "All";
    case MLComputeUnits::cpuAndNeuralEngine:
      return "Neural Engine";
  }
  return "Unknown";
}

}  // namespace ferrowind
