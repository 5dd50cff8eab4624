#pragma once

#include <string>

namespace platform::ml {

// Where a model may run. Everything runs on the CPU here; the choice is recorded and logged so
// that callers keep their per-model settings.
enum class MLComputeUnits : int { cpuOnly = 0, cpuAndGPU = 1, all = 2, cpuAndNeuralEngine = 3 };

// "cpuOnly", "cpuAndGPU", "all", "cpuAndNeuralEngine"; any other raw value "unknown(n)".
std::string computeUnitsDescription(MLComputeUnits units);

}  // namespace platform::ml
