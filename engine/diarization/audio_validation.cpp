#include "engine/diarization/audio_validation.h"

#include <algorithm>
#include <cmath>

namespace corvane {

AudioValidationResult AudioValidation::validateAudio(std::span<const float> samples) {
  AudioValidationResult result;
  result.durationSeconds = static_cast<float>(samples.size()) / 16000.0f;
  if (result.durationSeconds < 1.0f)
    result.issues.emplace_back("Audio too short (minimum 1 second)");
  if (samples.empty()) result.issues.emplace_back("No audio data");
  if (rms(samples) < 0.01f) result.issues.emplace_back("Audio too quiet or silent");
  result.isValid = result.issues.empty();
  return result;
}

bool AudioValidation::validateEmbedding(std::span<const float> embedding) {
  if (embedding.empty()) return false;
  float squares = 0.0f;
  for (const float value : embedding) {
    if (!std::isfinite(value)) return false;
    squares += value * value;
  }
  return std::sqrt(squares) > 0.1f;
}

float AudioValidation::rms(std::span<const float> samples) {
  if (samples.empty()) return 0.0f;
  float squares = 0.0f;
  for (const float sample : samples) squares += sample * sample;
  return std::sqrt(squares / static_cast<float>(samples.size()));
}

}  // namespace corvane
