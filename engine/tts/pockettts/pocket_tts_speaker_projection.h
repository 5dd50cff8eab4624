#pragma once

#include <vector>

namespace corvane::PocketTtsVoiceCloner {

// Places the shared Mimi encoder's output in a language pack's space: rows of the encoder's
// output times encoderRecoverPinv (1024 x 32, row-major) give latents, which times the transpose
// of targetProj (1024 x 32, row-major) give the pack's conditioning vectors.
struct SpeakerProjection {
  std::vector<float> encoderRecoverPinv;
  std::vector<float> targetProj;

  bool operator==(const SpeakerProjection&) const = default;
};

}  // namespace corvane::PocketTtsVoiceCloner
