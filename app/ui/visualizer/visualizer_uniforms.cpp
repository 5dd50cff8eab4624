#include "app/ui/visualizer/visualizer_uniforms.h"

#include <algorithm>

#include "app/ui/visualizer/visualizer_engine.h"

namespace sayl {

std::array<float, VisualizerUniforms::kOnsetVectors * 4> VisualizerUniforms::packedOnsets() const {
  std::array<float, kOnsetVectors * 4> packed{};
  std::copy_n(onsets.begin(), std::min(onsets.size(), packed.size()), packed.begin());
  return packed;
}

VisualizerUniforms visualizerUniforms(const VisualizerEngine& engine, VisualizerStyle style,
                                      bool reduceMotion) {
  if (reduceMotion) {
    constexpr double kStillTime = 10;
    VisualizerUniforms still{.time = 10,
                             .level = 0.5f,
                             .pulse = 0.2f,
                             .aux = 0.5f,
                             .flow = 12,
                             .onsets = engine.onsetUniforms(style, kStillTime)};
    // Ember's churn starts at a random phase; the still frame is to be the same on every launch.
    if (style == VisualizerStyle::ember && still.onsets.size() >= 2) {
      still.onsets[0] = 0;
      still.onsets[1] = 0;
    }
    return still;
  }
  return {.time = static_cast<float>(engine.t()),
          .level = engine.smoothDrive(),
          .pulse = engine.pulse(),
          .aux = static_cast<float>(engine.swell()),
          .flow = static_cast<float>(engine.flow()),
          .onsets = engine.onsetUniforms(style, engine.t())};
}

}  // namespace sayl
