#pragma once

#include "platform/ml/ml_compute_units.h"

namespace corvane {

// How a voice-activity detector is set up: its speech threshold and where its model runs.
struct VadConfig {
  // A chunk is voice-active when its speech probability is at or above this.
  float defaultThreshold = 0.85f;
  // Kept for callers that show it; the detector does not change its behaviour on it.
  bool debugMode = false;
  platform::ml::MLComputeUnits computeUnits = platform::ml::MLComputeUnits::cpuAndNeuralEngine;

  static VadConfig defaultConfig() { return {}; }

  bool operator==(const VadConfig&) const = default;
};

}  // namespace corvane
