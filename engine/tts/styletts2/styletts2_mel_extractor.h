#pragma once

#include <span>
#include <vector>

namespace corvane {

// The log-mel of a reference recording, as the reference encoder reads it: reflect-padded
// frames under a centred Hann window, the power spectrum through an HTK mel filterbank without
// area normalisation, then (ln(energy + eps) - mean) / std, mel-major.
class StyleTTS2MelExtractor {
 public:
  struct Mel {
    std::vector<float> mel;  // nMels rows of `frames` values
    int frames = 0;
  };

  // Throws std::invalid_argument for a hop below 1, a window longer than the transform or a
  // transform length that is not a power of two.
  StyleTTS2MelExtractor(int nFFT, int winLength, int hopLength, int nMels, int sampleRate,
                        float mean, float std, float logEps);

  // At least one frame, even for no audio.
  Mel extract(std::span<const float> audio) const;

  int nFFT() const { return nFFT_; }
  int nFreqBins() const { return nFreqBins_; }
  const std::vector<float>& window() const { return window_; }
  const std::vector<float>& melFilterbankFlat() const { return melFilterbankFlat_; }

  static std::vector<float> hannWindow(int winLength, int nFFT);
  static std::vector<float> melFilterbank(int nMels, int nFFT, int sampleRate, float fMin,
                                          float fMax);
  static std::vector<float> reflectPad(std::span<const float> audio, int pad);

 private:
  int nFFT_;
  int winLength_;
  int hopLength_;
  int nMels_;
  float mean_;
  float std_;
  float logEps_;
  int nFreqBins_;
  std::vector<float> window_;
  std::vector<float> melFilterbankFlat_;
  // Each band's triangle covers a few bins of the 1,025: its non-zero run of weights, so that a
  // frame costs about two multiplications per bin instead of one per band and bin.
  struct BandWeights {
    std::size_t firstBin = 0;
    std::vector<float> weights;
  };
  std::vector<BandWeights> bands_;
};

}  // namespace corvane
