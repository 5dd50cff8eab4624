#pragma once

#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace corvane {

class AudioMelSpectrogram;

// The log-mel of a reference recording, as the reference encoder reads it: reflect-padded
// frames under a centred Hann window, the power spectrum through an HTK mel filterbank without
// area normalisation, then (ln(energy + eps) - mean) / std, mel-major. The engine's shared
// log-mel front end in these options makes the log-mel; calls take turns on it.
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
  ~StyleTTS2MelExtractor();

  // At least one frame, even for no audio.
  Mel extract(std::span<const float> audio) const;

  int nFFT() const { return nFFT_; }
  int nFreqBins() const { return nFreqBins_; }
  const std::vector<float>& window() const { return window_; }
  const std::vector<float>& melFilterbankFlat() const;

  static std::vector<float> reflectPad(std::span<const float> audio, int pad);

 private:
  int nFFT_;
  int hopLength_;
  float mean_;
  float std_;
  int nFreqBins_;
  // The window where it sits in the transform's frame: zero outside the centred window.
  std::vector<float> window_;
  std::unique_ptr<AudioMelSpectrogram> mel_;
  mutable std::mutex melTurn_;
};

}  // namespace corvane
