#pragma once

#include <span>
#include <vector>

#include "engine/foundation/audio_mel_spectrogram.h"

namespace corvane {

// The end-of-utterance encoder's log-mel features: 128 bands, 25 ms Hann window in a 512-point
// transform, 10 ms hop, pre-emphasis 0.97 and an additive floor of 2⁻²⁴, with no normalisation
// after the logarithm. The work buffers belong to one recognizer and one window at a time.
class EouMelFrontEnd {
 public:
  struct Features {
    // Band-major: band m of frame i at m × totalFrames + i, the layout of [1, 128, T].
    std::vector<float> values;
    int validFrames = 0;
    int totalFrames = 1;
  };

  static constexpr int bands = 128;

  EouMelFrontEnd();

  // Centre-padded features of `samples`; `previousSample` feeds the first pre-emphasis step.
  // No samples give one frame of zeros with no valid frames.
  Features compute(std::span<const float> samples, float previousSample);

  const AudioMelSpectrogram& melSpectrogram() const { return mel_; }

 private:
  AudioMelSpectrogram mel_;
};

}  // namespace corvane
