#pragma once

#include <cstdint>
#include <span>

#include "whisper/decoding/model_features.h"

namespace larkspur {

// What the transcribe task asks of the audio processor: one window fitted to the model's input.
class AudioProcessing {
 public:
  virtual ~AudioProcessing() = default;
  // `length` samples from `startAt` on, zero-padded, as a float32 [length] array; null when the
  // start lies outside the samples.
  virtual MultiArray padOrTrim(std::span<const float> samples, std::int64_t startAt,
                               std::int64_t length) const = 0;
};

class AudioProcessor final : public AudioProcessing {
 public:
  MultiArray padOrTrim(std::span<const float> samples, std::int64_t startAt,
                       std::int64_t length) const override;
};

}  // namespace larkspur
