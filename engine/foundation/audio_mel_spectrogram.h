#pragma once

#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace platform::dsp {
class RealFft;
}

namespace corvane {

// The engine's log-mel front end: mono audio in, log-mel features out in the layout the encoders
// take. Window, filter bank, transform and work buffers are made once; each call reuses them, so
// one instance serves one caller at a time. Pre-emphasis carries across chunks when the caller
// passes the previous chunk's last sample. The recognizers and StyleTTS2's reference encoder
// differ only in its options (mel scale, band normalisation, padding, floor); Cohere's and
// LuxTTS's front ends take its window and bands into frame loops tuned for their sizes.
class AudioMelSpectrogram {
 public:
  // center: nFFT / 2 zeros on each side; reflect: nFFT / 2 samples mirrored onto each side (see
  // reflectPad); prePadded: the caller's block already holds the frames' context.
  enum class PaddingMode { center = 0, prePadded = 1, reflect = 2 };
  enum class LogFloorMode { additive = 0, clamped = 1 };
  // Slaney's scale (linear below 1 kHz, logarithmic above) or HTK's (2595 log10(1 + f / 700)).
  enum class MelScale { slaney, htk };
  // Each triangle scaled to unit area (2 / its width in hertz), or peaking at 1.
  enum class MelNormalization { area, none };

  static constexpr float defaultPreemph = 0.97f;

  struct FlatResult {
    std::vector<float> features;
    int frameCount = 0;
    int paddedFrameCount = 1;
  };

  struct NestedResult {
    // [1][nMels][frames]
    std::vector<std::vector<std::vector<float>>> features;
    int frameCount = 0;
  };

  struct Options {
    int sampleRate = 16000;
    int nMels = 128;
    int nFFT = 512;
    int hopLength = 160;
    int winLength = 400;
    int padTo = 1;
    float preemph = defaultPreemph;  // 0: none
    float logFloor = 5.9604645e-8f;
    LogFloorMode logFloorMode = LogFloorMode::additive;
    bool windowPeriodic = false;
    MelScale melScale = MelScale::slaney;
    MelNormalization melNormalization = MelNormalization::area;
  };

  // Throws std::invalid_argument unless 0 ≤ winLength ≤ nFFT, hopLength > 0 and nMels ≥ 0. A
  // padTo below 2 counts as 1.
  explicit AudioMelSpectrogram(const Options& options);
  explicit AudioMelSpectrogram(int sampleRate = 16000, int nMels = 128, int nFFT = 512,
                               int hopLength = 160, int winLength = 400, int padTo = 1,
                               float preemph = defaultPreemph, float logFloor = 5.9604645e-8f,
                               LogFloorMode logFloorMode = LogFloorMode::additive,
                               bool windowPeriodic = false);
  ~AudioMelSpectrogram();
  AudioMelSpectrogram(const AudioMelSpectrogram&) = delete;
  AudioMelSpectrogram& operator=(const AudioMelSpectrogram&) = delete;

  // Frame-major features: band m of frame t at t × nMels + m. Centre padding adds nFFT / 2
  // zeros on each side; `expectedFrameCount` overrides the computed count.
  FlatResult computeFlat(std::span<const float> audio, float lastAudioSample = 0,
                         PaddingMode paddingMode = PaddingMode::center,
                         std::optional<int> expectedFrameCount = std::nullopt);
  // The same into `result`, whose storage is reused: a streaming caller allocates nothing once
  // its chunks stop growing.
  void computeFlat(std::span<const float> audio, FlatResult& result, float lastAudioSample = 0,
                   PaddingMode paddingMode = PaddingMode::center,
                   std::optional<int> expectedFrameCount = std::nullopt);
  // Mel-major features: band m of frame t at m × paddedFrameCount + t.
  FlatResult computeFlatTransposed(std::span<const float> audio, float lastAudioSample = 0,
                                   PaddingMode paddingMode = PaddingMode::center,
                                   std::optional<int> expectedFrameCount = std::nullopt);
  // [1][nMels][frames] without padding or pre-emphasis, the window at the start of each frame.
  NestedResult compute(std::span<const float> audio);

  // The power spectrum of frame() into powerSpec(); unchanged when no transform exists for nFFT.
  void computePowerSpectrum();

  static std::vector<float> createHannWindow(int length, bool periodic);
  // nMels rows of nFFT / 2 + 1 weights, triangles between edges evenly spaced on `scale` from
  // fMin to fMax.
  static std::vector<std::vector<float>> createMelFilterbank(
      int nFFT, int nMels, int sampleRate, float fMin, float fMax,
      MelScale scale = MelScale::slaney, MelNormalization normalization = MelNormalization::area);
  // `audio` with `pad` samples mirrored onto each side, the edge sample left out ("abc" padded by
  // 2 is "cbabcba"); a signal shorter than the padding repeats its far end, and an empty one
  // pads with zeros.
  static std::vector<float> reflectPad(std::span<const float> audio, int pad);

  int sampleRate() const { return sampleRate_; }
  int nFFT() const { return nFFT_; }
  int hopLength() const { return hopLength_; }
  int winLength() const { return winLength_; }
  float fMin() const { return fMin_; }
  float fMax() const { return fMax_; }
  float preemph() const { return preemph_; }
  float logFloor() const { return logFloor_; }
  LogFloorMode logFloorMode() const { return logFloorMode_; }
  int nMels() const { return nMels_; }
  int padTo() const { return padTo_; }
  bool windowPeriodic() const { return windowPeriodic_; }
  const std::vector<float>& hannWindow() const { return hannWindow_; }
  const std::vector<std::vector<float>>& melFilterbank() const { return melFilterbank_; }
  const std::vector<float>& melFilterbankFlat() const { return melFilterbankFlat_; }
  bool hasTransform() const { return fft_ != nullptr; }
  std::span<float> frame() { return frame_; }
  std::span<const float> powerSpec() const { return powerSpec_; }

 private:
  enum class Layout { frameMajor, melMajor };

  void computeFlat(std::span<const float> audio, FlatResult& result, std::vector<float>& padded,
                   float lastAudioSample, PaddingMode paddingMode,
                   std::optional<int> expectedFrameCount, Layout layout);
  void computeFlatFrames(std::span<const float> audio, float lastAudioSample, int pad, bool reflect,
                         int frameCount, Layout layout, FlatResult& result,
                         std::vector<float>& padded);
  void melEnergies();
  float logOf(float energy) const;

  int sampleRate_;
  int nFFT_;
  int hopLength_;
  int winLength_;
  float fMin_;
  float fMax_;
  float preemph_;
  float logFloor_;
  LogFloorMode logFloorMode_;
  int nMels_;
  int padTo_;
  bool windowPeriodic_;
  std::vector<float> hannWindow_;
  std::vector<std::vector<float>> melFilterbank_;
  std::vector<float> melFilterbankFlat_;
  // Each band's bins of non-zero weight, [first, end): a triangle covers a few dozen of them.
  std::vector<std::pair<std::size_t, std::size_t>> filterSpans_;
  std::unique_ptr<platform::dsp::RealFft> fft_;
  std::vector<float> powerSpec_;
  std::vector<float> frame_;
  std::vector<float> padded_;  // the streaming calls' pre-emphasised, padded signal
  std::vector<float> energies_;
};

}  // namespace corvane
