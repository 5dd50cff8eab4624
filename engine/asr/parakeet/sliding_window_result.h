#pragma once

#include <vector>

namespace corvane {

// What one window of the sliding-window recognizer leaves after the seam step.
struct SlidingWindowResult {
  std::vector<int> tokens;
  // Window frames; add the window's global frame offset for global frames.
  std::vector<int> timestamps;
  std::vector<float> confidences;
  int encoderSequenceLength = 0;
  // Trailing tokens of the previous text the caller withdraws.
  int droppedPreviousTokenCount = 0;

  bool operator==(const SlidingWindowResult&) const = default;
};

}  // namespace corvane
