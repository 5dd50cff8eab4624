#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "platform/ml/ml_compute_units.h"

namespace larkspur {

enum class ModelVariant {
  tiny,
  tinyEn,
  base,
  baseEn,
  small,
  smallEn,
  medium,
  mediumEn,
  large,
  largev2,
  largev3,
};

inline constexpr std::array<ModelVariant, 11> allModelVariants = {
    ModelVariant::tiny,  ModelVariant::tinyEn,  ModelVariant::base,   ModelVariant::baseEn,
    ModelVariant::small, ModelVariant::smallEn, ModelVariant::medium, ModelVariant::mediumEn,
    ModelVariant::large, ModelVariant::largev2, ModelVariant::largev3};

// "tiny", "tiny.en", ..., "large-v3".
std::string_view description(ModelVariant variant);
bool isMultilingual(ModelVariant variant);

// The compute units each of the four models runs on.
struct ModelComputeOptions {
  platform::ml::MLComputeUnits melCompute = platform::ml::MLComputeUnits::cpuAndGPU;
  platform::ml::MLComputeUnits audioEncoderCompute =
      platform::ml::MLComputeUnits::cpuAndNeuralEngine;
  platform::ml::MLComputeUnits textDecoderCompute =
      platform::ml::MLComputeUnits::cpuAndNeuralEngine;
  platform::ml::MLComputeUnits prefillCompute = platform::ml::MLComputeUnits::cpuOnly;

  friend bool operator==(const ModelComputeOptions&, const ModelComputeOptions&) = default;
};

}  // namespace larkspur
