#pragma once

#include <memory>
#include <span>

#include "engine/foundation/audio_mel_spectrogram.h"

namespace platform::ml {
class MLMultiArray;
}  // namespace platform::ml

namespace corvane {

// The Unified encoder's front end for one window of fixed length: centre-padded log-mel frames,
// each band normalised over the frames that hold audio, in the encoder's [1, bands, frames]
// layout. Built once per loaded model set; its transform and filter bank serve every window.
class UnifiedMelExtractor {
 public:
  static constexpr int hopLength = 160;

  struct Features {
    std::shared_ptr<platform::ml::MLMultiArray> mel;        // float32 [1, nMels, totalFrames]
    std::shared_ptr<platform::ml::MLMultiArray> melLength;  // int32 [1]: the valid frames
  };

  UnifiedMelExtractor(int nMels, int windowSamples);

  int nMels() const { return nMels_; }
  int windowSamples() const { return windowSamples_; }
  int totalFrames() const { return totalFrames_; }

  // `window` holds exactly windowSamples() samples, audio first and zeros after it; the frames
  // beyond the valid samples are zero. Throws std::invalid_argument for a window of another
  // length, and the array errors of the platform.
  Features extract(std::span<const float> window, int validSamples);

 private:
  AudioMelSpectrogram mel_;
  int nMels_;
  int windowSamples_;
  int totalFrames_;
};

}  // namespace corvane
