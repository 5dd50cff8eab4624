#pragma once

#include <span>
#include <string>
#include <vector>

namespace corvane {

struct AudioValidationResult {
  bool isValid = false;
  float durationSeconds = 0.0f;
  std::vector<std::string> issues;  // in the order the checks run
};

// The checks the segmentation-and-embedding diarizer makes before it uses a recording (16 kHz
// mono) or an embedding.
struct AudioValidation {
  // Too short (under 1 s), empty, too quiet (RMS under 0.01), each as one issue.
  static AudioValidationResult validateAudio(std::span<const float> samples);
  // Not empty, every value finite, and a Euclidean norm above 0.1.
  static bool validateEmbedding(std::span<const float> embedding);
  // Root mean square, summed in order in single precision; 0 for no samples.
  static float rms(std::span<const float> samples);
};

}  // namespace corvane
