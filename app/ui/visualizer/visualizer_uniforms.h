#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "app/settings/visualizer_style.h"

namespace sayl {

class VisualizerEngine;

// The inputs of one frame of a colour style's shader.
struct VisualizerUniforms {
  float time = 0;
  float level = 0;
  float pulse = 0;
  float aux = 0;
  float flow = 0;
  std::vector<float> onsets;

  // Room for the largest onset list the engine makes: ember's churn and billow and four values
  // for each of its eight onsets, in nine vectors of four.
  static constexpr std::size_t kOnsetVectors = 9;
  // The onsets four to a vector, the rest zero.
  std::array<float, kOnsetVectors * 4> packedOnsets() const;

  friend bool operator==(const VisualizerUniforms&, const VisualizerUniforms&) = default;
};

// The engine's state as the shader of `style` reads it; under reduced motion one fixed frame.
VisualizerUniforms visualizerUniforms(const VisualizerEngine& engine, VisualizerStyle style,
                                      bool reduceMotion);

}  // namespace sayl
