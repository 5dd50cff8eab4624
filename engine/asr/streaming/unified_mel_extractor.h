#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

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
  //
  // `streamStart` is where the window begins in its stream. Live windows overlap by all but one
  // chunk, so the log-mel frames that the previous window computed from the very same samples
  // (checked, not assumed) are taken over instead of computed again; the result is the same.
  Features extract(std::span<const float> window, int validSamples,
                   std::optional<std::int64_t> streamStart = std::nullopt);

 private:
  // The log-mel frames (frame-major, before normalisation) of the last window of a stream and
  // the valid samples they came from.
  struct LastWindow {
    std::int64_t streamStart = 0;
    std::vector<float> samples;
    std::vector<float> frames;
  };

  // Frames [first, end) of `window` into the same rows of `frames`.
  void computeFrames(std::span<const float> window, int first, int end, std::vector<float>& frames);
  // How many leading frames of the window at `streamStart` the last window holds already, from
  // frame 2 on (the first two hear the window's start); 0 when none.
  int reusableFrames(std::span<const float> window, int validSamples,
                     std::int64_t streamStart) const;

  AudioMelSpectrogram mel_;
  int nMels_;
  int windowSamples_;
  int totalFrames_;
  std::optional<LastWindow> last_;
  // The frames being computed; its storage and the last window's are swapped, not reallocated.
  std::vector<float> frames_;
};

}  // namespace corvane
