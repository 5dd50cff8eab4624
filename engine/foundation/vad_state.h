#pragma once

#include <array>

namespace corvane {

// The Silero model's recurrent state between chunks. Fixed-size arrays, so a stream carries it
// from chunk to chunk without touching the heap.
struct VadState {
  static constexpr int stateSize = 128;
  static constexpr int contextSize = 64;

  std::array<float, stateSize> hiddenState{};
  std::array<float, stateSize> cellState{};
  // The last samples of the previous chunk as the model saw it.
  std::array<float, contextSize> context{};

  bool operator==(const VadState&) const = default;
};

// The detector's answer for one chunk.
struct VadResult {
  float probability = 0;
  bool isVoiceActive = false;
  // Wall-clock seconds of the chunk call.
  double processingTime = 0;
  // The state to pass with the next chunk.
  VadState outputState;
};

}  // namespace corvane
