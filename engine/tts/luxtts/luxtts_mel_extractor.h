#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace platform::dsp {
class RealFft;
}

namespace corvane {

// Log-mel frames of a 24 kHz prompt clip: centred 1024-point frames every 256 samples,
// reflection padded, periodic Hann window, magnitude spectrum through a 100-band HTK filterbank
// without area normalisation, floored at 1e-7 before the natural logarithm. Window and bands are
// the shared front end's (AudioMelSpectrogram); the frames go through a loop of its own that sums
// four frames' bands at once, which keeps it within twice a bare FFT pass.
class LuxTtsMelExtractor {
 public:
  LuxTtsMelExtractor();
  ~LuxTtsMelExtractor();
  LuxTtsMelExtractor(const LuxTtsMelExtractor&) = delete;
  LuxTtsMelExtractor& operator=(const LuxTtsMelExtractor&) = delete;

  static std::size_t frameCount(std::size_t sampleCount) { return (sampleCount + 128) / 256; }

  // frameCount(audio.size()) frames of 100 values, frame-major in one flat list; empty for
  // fewer than 128 samples.
  std::vector<float> extract(std::span<const float> audio);

 private:
  std::unique_ptr<platform::dsp::RealFft> fft_;
};

}  // namespace corvane
