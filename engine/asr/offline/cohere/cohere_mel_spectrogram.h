#pragma once

#include <memory>
#include <span>
#include <vector>

namespace platform::dsp {
class RealFft;
}

namespace corvane {

// The Cohere encoder's own front end: pre-emphasis, centred frames under a Hann window, a power
// spectrum, area-normalised Slaney mel bands, the natural log and per-band normalisation over the
// frames that carry audio. Window and bands are the shared front end's (AudioMelSpectrogram);
// the frames go through a loop of its own that takes eight at a time and holds no copy of the
// input, so calls may overlap. Immutable after construction.
class CohereMelSpectrogram {
 public:
  struct Config {
    int sampleRate = 16000;
    int winLength = 400;
    int hopLength = 160;  // at least 1
    int nMels = 128;
    float fMin = 0.0f;
    float fMax = 8000.0f;
    float preemph = 0.97f;  // 0: no pre-emphasis
    float magPower = 2.0f;
    float logZeroGuard = 5.960464477539063e-08f;
    float cmvnEpsilon = 1e-5f;

    friend bool operator==(const Config&, const Config&) = default;
  };

  struct Output {
    std::vector<std::vector<float>> mel;  // nMels rows, one value per frame
    int validFrames = 0;                  // frames from here on are zero

    // Exactly `targetFrames` frames per row: cut, or zero-padded at the end.
    Output padOrTruncate(int targetFrames) const;
  };

  // Throws CohereAsrError(invalidInput) for a hop below 1, a negative size or band count, or an
  // FFT size no transform can be made for.
  explicit CohereMelSpectrogram(Config config);
  ~CohereMelSpectrogram();
  CohereMelSpectrogram(const CohereMelSpectrogram&) = delete;
  CohereMelSpectrogram& operator=(const CohereMelSpectrogram&) = delete;

  const Config& config() const { return config_; }
  int nFFT() const { return nFFT_; }
  const std::vector<float>& paddedWindow() const { return paddedWindow_; }
  const std::vector<std::vector<float>>& melFilter() const { return melFilter_; }

  Output compute(std::span<const float> samples) const;
  int validFrameCount(long long sampleCount) const;

 private:
  // The bins a band weighs, so that each frame touches only them.
  struct BandSpan {
    int first = 0;
    int end = 0;
  };

  // Zero mean and unit deviation over the valid frames (at least two).
  void normalizeBand(std::span<float> band) const;

  Config config_;
  int nFFT_ = 1;
  std::vector<float> paddedWindow_;
  std::vector<std::vector<float>> melFilter_;
  std::vector<BandSpan> bandSpans_;
};

}  // namespace corvane
