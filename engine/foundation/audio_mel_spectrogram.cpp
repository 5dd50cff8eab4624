#include "engine/foundation/audio_mel_spectrogram.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "platform/dsp/cloned_for_avx2.h"
#include "platform/dsp/real_fft.h"
#include "platform/dsp/vector_ops.h"

namespace corvane {

namespace {

// Slaney mel scale, in 32-bit float throughout so the filters match the reference front end.
constexpr float kFSp = 200.0f / 3.0f;
constexpr float kMinLogHz = 1000.0f;
constexpr float kMinLogMel = kMinLogHz / kFSp;

float logStep() {
  static const float step = std::log(6.4f) / 27.0f;
  return step;
}

float hzToMel(float hz) {
  return hz >= kMinLogHz ? kMinLogMel + std::log(hz / kMinLogHz) / logStep() : hz / kFSp;
}

float melToHz(float mel) {
  return mel >= kMinLogMel ? kMinLogHz * std::exp((mel - kMinLogMel) * logStep()) : mel * kFSp;
}

// HTK's scale in double: its edges are rounded to float once, at the end.
double hzToHtkMel(double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); }
double htkMelToHz(double mel) { return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0); }

// nMels + 2 band edges in hertz, evenly spaced on the mel scale from fMin to fMax.
std::vector<float> melEdges(int nMels, float fMin, float fMax,
                            AudioMelSpectrogram::MelScale scale) {
  std::vector<float> edges(static_cast<std::size_t>(nMels + 2));
  if (scale == AudioMelSpectrogram::MelScale::htk) {
    const double melLow = hzToHtkMel(fMin);
    const double melHigh = hzToHtkMel(fMax);
    for (int i = 0; i < nMels + 2; ++i) {
      const double mel = melLow + (melHigh - melLow) * static_cast<double>(i) / (nMels + 1);
      edges[static_cast<std::size_t>(i)] = static_cast<float>(htkMelToHz(mel));
    }
    return edges;
  }
  const float melLow = hzToMel(fMin);
  const float melHigh = hzToMel(fMax);
  for (int i = 0; i < nMels + 2; ++i) {
    const float mel =
        static_cast<float>(i) * (melHigh - melLow) / static_cast<float>(nMels + 1) + melLow;
    edges[static_cast<std::size_t>(i)] = melToHz(mel);
  }
  return edges;
}

int ceilDiv(int a, int b) { return (a + b - 1) / b; }

// Eight lanes in GCC's vector extension: the build's -O2 leaves plain loops unvectorised.
using Floats8 = float __attribute__((vector_size(32)));

// Each band's energy: Σ weights[j] · power[j] over the band's bins [first, end), in eight
// running sums that keep the additions from waiting on each other. Cloned for AVX2 with FMA,
// since every frame runs it.
SAYL_CLONED_FOR_AVX2 void bandEnergies(
    const float* bank, std::size_t bins, const std::pair<std::size_t, std::size_t>* spans,
    std::size_t bands, const float* power, float* energies) {
  for (std::size_t m = 0; m < bands; ++m) {
    const float* weights = bank + m * bins;
    const auto [first, end] = spans[m];
    Floats8 sums = {};
    std::size_t j = first;
    for (; j + 8 <= end; j += 8) {
      Floats8 w;
      Floats8 p;
      std::memcpy(&w, weights + j, sizeof w);
      std::memcpy(&p, power + j, sizeof p);
      sums += w * p;
    }
    float total =
        ((sums[0] + sums[1]) + (sums[2] + sums[3])) + ((sums[4] + sums[5]) + (sums[6] + sums[7]));
    for (; j < end; ++j) total += weights[j] * power[j];
    energies[m] = total;
  }
}

}  // namespace

AudioMelSpectrogram::AudioMelSpectrogram(int sampleRate, int nMels, int nFFT, int hopLength,
                                         int winLength, int padTo, float preemph, float logFloor,
                                         LogFloorMode logFloorMode, bool windowPeriodic)
    : AudioMelSpectrogram(Options{sampleRate, nMels, nFFT, hopLength, winLength, padTo, preemph,
                                  logFloor, logFloorMode, windowPeriodic}) {}

AudioMelSpectrogram::AudioMelSpectrogram(const Options& options)
    : sampleRate_(options.sampleRate),
      nFFT_(options.nFFT),
      hopLength_(options.hopLength),
      winLength_(options.winLength),
      fMin_(0),
      fMax_(static_cast<float>(options.sampleRate) * 0.5f),
      preemph_(options.preemph),
      logFloor_(options.logFloor),
      logFloorMode_(options.logFloorMode),
      nMels_(options.nMels),
      padTo_(std::max(1, options.padTo)),
      windowPeriodic_(options.windowPeriodic),
      hannWindow_(createHannWindow(options.winLength, options.windowPeriodic)),
      melFilterbank_(createMelFilterbank(options.nFFT, options.nMels, options.sampleRate, fMin_,
                                         fMax_, options.melScale, options.melNormalization)),
      fft_(options.nFFT > 0 ? platform::dsp::RealFft::make(static_cast<std::size_t>(options.nFFT))
                            : nullptr),
      powerSpec_(static_cast<std::size_t>(std::max(0, options.nFFT / 2 + 1)), 0.0f),
      frame_(static_cast<std::size_t>(std::max(0, options.nFFT)), 0.0f),
      energies_(static_cast<std::size_t>(std::max(0, options.nMels)), 0.0f) {
  // Outside these limits the frame arithmetic would write past the work buffers.
  if (winLength_ < 0 || winLength_ > std::max(nFFT_, 0) || hopLength_ <= 0 || nMels_ < 0) {
    throw std::invalid_argument(
        "Mel front end needs 0 <= winLength <= nFFT, hopLength > 0 and "
        "nMels >= 0");
  }
  melFilterbankFlat_.reserve(static_cast<std::size_t>(nMels_) * powerSpec_.size());
  for (const auto& filter : melFilterbank_) {
    melFilterbankFlat_.insert(melFilterbankFlat_.end(), filter.begin(), filter.end());
    std::size_t first = 0;
    while (first < filter.size() && filter[first] == 0.0f) ++first;
    std::size_t end = filter.size();
    while (end > first && filter[end - 1] == 0.0f) --end;
    filterSpans_.emplace_back(first, end);
  }
}

AudioMelSpectrogram::~AudioMelSpectrogram() = default;

std::vector<float> AudioMelSpectrogram::createHannWindow(int length, bool periodic) {
  if (length <= 0) return {};
  // A one-point symmetric window has no span to divide by; it is the window's peak.
  if (length == 1 && !periodic) return {1.0f};
  const float span = static_cast<float>(periodic ? length : length - 1);
  constexpr float kTwoPi = 6.283185f;
  std::vector<float> window(static_cast<std::size_t>(length));
  for (int i = 0; i < length; ++i) {
    window[static_cast<std::size_t>(i)] =
        (1.0f - std::cos(static_cast<float>(i) * kTwoPi / span)) * 0.5f;
  }
  return window;
}

std::vector<std::vector<float>> AudioMelSpectrogram::createMelFilterbank(
    int nFFT, int nMels, int sampleRate, float fMin, float fMax, MelScale scale,
    MelNormalization normalization) {
  const int bins = nFFT / 2 + 1;
  std::vector<std::vector<float>> filters(static_cast<std::size_t>(std::max(0, nMels)),
                                          std::vector<float>(static_cast<std::size_t>(bins), 0));
  if (nMels <= 0 || nFFT <= 0) return filters;

  const std::vector<float> edges = melEdges(nMels, fMin, fMax, scale);
  std::vector<float> binHz(static_cast<std::size_t>(bins));
  for (int j = 0; j < bins; ++j) {
    binHz[static_cast<std::size_t>(j)] =
        static_cast<float>(j) * static_cast<float>(sampleRate) / static_cast<float>(nFFT);
  }
  for (int m = 0; m < nMels; ++m) {
    const float left = edges[static_cast<std::size_t>(m)];
    const float centre = edges[static_cast<std::size_t>(m + 1)];
    const float right = edges[static_cast<std::size_t>(m + 2)];
    const float height = normalization == MelNormalization::area ? 2.0f / (right - left) : 1.0f;
    auto& filter = filters[static_cast<std::size_t>(m)];
    for (int j = 0; j < bins; ++j) {
      const float f = binHz[static_cast<std::size_t>(j)];
      // A side of no width (edges that rounded together) weighs nothing.
      if (left <= f && f < centre) {
        filter[static_cast<std::size_t>(j)] = (f - left) * height / (centre - left);
      } else if (centre <= f && f <= right && centre < right) {
        filter[static_cast<std::size_t>(j)] = (right - f) * height / (right - centre);
      }
    }
  }
  return filters;
}

std::vector<float> AudioMelSpectrogram::reflectPad(std::span<const float> audio, int pad) {
  const auto p = static_cast<std::size_t>(std::max(pad, 0));
  const std::size_t n = audio.size();
  if (n == 0) return std::vector<float>(2 * p, 0.0f);
  std::vector<float> padded;
  padded.reserve(n + 2 * p);
  for (std::size_t j = 0; j < p; ++j) padded.push_back(audio[std::min(n - 1, p - j)]);
  padded.insert(padded.end(), audio.begin(), audio.end());
  for (std::size_t k = 0; k < p; ++k) padded.push_back(audio[n - 1 - std::min(k + 1, n - 1)]);
  return padded;
}

void AudioMelSpectrogram::computePowerSpectrum() {
  if (!fft_) return;
  fft_->forward(frame_);
  fft_->powerSpectrum(powerSpec_);
}

void AudioMelSpectrogram::melEnergies() {
  if (nMels_ == 0 || powerSpec_.empty()) return;
  // Only a band's own bins can add to it: a product with the whole bank would multiply by zero
  // ninety times out of a hundred.
  bandEnergies(melFilterbankFlat_.data(), powerSpec_.size(), filterSpans_.data(),
               filterSpans_.size(), powerSpec_.data(), energies_.data());
}

float AudioMelSpectrogram::logOf(float energy) const {
  if (logFloorMode_ == LogFloorMode::additive) return std::log(energy + logFloor_);
  return energy <= logFloor_ ? std::log(logFloor_) : std::log(energy);
}

AudioMelSpectrogram::FlatResult AudioMelSpectrogram::computeFlat(
    std::span<const float> audio, float lastAudioSample, PaddingMode paddingMode,
    std::optional<int> expectedFrameCount) {
  FlatResult result;
  // A whole recording's padded copy goes with the call instead of staying with the instance.
  std::vector<float> padded;
  computeFlat(audio, result, padded, lastAudioSample, paddingMode, expectedFrameCount,
              Layout::frameMajor);
  return result;
}

void AudioMelSpectrogram::computeFlat(std::span<const float> audio, FlatResult& result,
                                      float lastAudioSample, PaddingMode paddingMode,
                                      std::optional<int> expectedFrameCount) {
  computeFlat(audio, result, padded_, lastAudioSample, paddingMode, expectedFrameCount,
              Layout::frameMajor);
}

void AudioMelSpectrogram::computeFlat(std::span<const float> audio, FlatResult& result,
                                      std::vector<float>& padded, float lastAudioSample,
                                      PaddingMode paddingMode,
                                      std::optional<int> expectedFrameCount, Layout layout) {
  const int n = static_cast<int>(audio.size());
  int pad = 0;
  int frameCount = 0;
  if (paddingMode != PaddingMode::prePadded) {
    pad = nFFT_ / 2;
    frameCount = (n + 2 * pad - winLength_) / hopLength_ + 1;
  } else {
    frameCount = std::max(0, (n - nFFT_) / hopLength_ + 1);
  }
  if (expectedFrameCount) frameCount = *expectedFrameCount;
  computeFlatFrames(audio, lastAudioSample, pad, paddingMode == PaddingMode::reflect, frameCount,
                    layout, result, padded);
}

AudioMelSpectrogram::FlatResult AudioMelSpectrogram::computeFlatTransposed(
    std::span<const float> audio, float lastAudioSample, PaddingMode paddingMode,
    std::optional<int> expectedFrameCount) {
  FlatResult result;
  std::vector<float> padded;
  computeFlat(audio, result, padded, lastAudioSample, paddingMode, expectedFrameCount,
              Layout::melMajor);
  return result;
}

void AudioMelSpectrogram::computeFlatFrames(std::span<const float> audio, float lastAudioSample,
                                            int pad, bool reflect, int frameCount, Layout layout,
                                            FlatResult& result, std::vector<float>& padded) {
  const auto mels = static_cast<std::size_t>(nMels_);
  if (audio.empty() || frameCount <= 0) {
    result.features.assign(mels, 0.0f);
    result.frameCount = 0;
    result.paddedFrameCount = 1;
    return;
  }
  const int paddedFrameCount = ceilDiv(frameCount, padTo_) * padTo_;

  const std::size_t n = audio.size();
  const auto padding = static_cast<std::size_t>(pad);
  const std::size_t signalLength = n + 2 * padding;
  // Without pre-emphasis the frames read the audio itself, and only those that reach into the
  // padding are put together sample by sample in `padded`: a whole recording is not copied. The
  // sample before the block is then never read: a caller with no such sample may pass anything,
  // and 0 × NaN would poison the first frames.
  const bool readsAudio = preemph_ == 0.0f;
  if (readsAudio) {
    padded.resize(static_cast<std::size_t>(winLength_));
  } else {
    padded.assign(signalLength, 0.0f);
    padded[padding] = audio[0] - preemph_ * lastAudioSample;
    for (std::size_t k = 1; k < n; ++k) padded[padding + k] = audio[k] - preemph_ * audio[k - 1];
    if (reflect) {
      // The same mirror as reflectPad, of the signal after pre-emphasis.
      const float* signal = padded.data() + padding;
      for (std::size_t j = 0; j < padding; ++j) padded[j] = signal[std::min(n - 1, padding - j)];
      for (std::size_t k = 0; k < padding; ++k) {
        padded[padding + n + k] = signal[n - 1 - std::min(k + 1, n - 1)];
      }
    }
  }
  // Sample i of the padded signal, when it is not in `padded`.
  const auto paddedSample = [&](std::size_t i) {
    if (i < padding) return reflect ? audio[std::min(n - 1, padding - i)] : 0.0f;
    if (i < padding + n) return audio[i - padding];
    return reflect ? audio[n - 1 - std::min(i - padding - n + 1, n - 1)] : 0.0f;
  };

  result.features.assign(mels * static_cast<std::size_t>(paddedFrameCount), 0.0f);
  result.frameCount = frameCount;
  result.paddedFrameCount = paddedFrameCount;
  const int offset = (nFFT_ - winLength_) / 2;
  // Each frame is windowed straight into the transform's input, whose samples outside the window
  // stay zero from frame to frame.
  const std::span<float> input = fft_ ? fft_->input() : std::span<float>(frame_);
  std::fill(input.begin(), input.end(), 0.0f);
  const std::span<float> windowed = input.subspan(static_cast<std::size_t>(std::max(offset, 0)),
                                                  static_cast<std::size_t>(winLength_));
  for (int t = 0; t < frameCount; ++t) {
    const std::size_t start = static_cast<std::size_t>(t) * static_cast<std::size_t>(hopLength_) +
                              static_cast<std::size_t>(offset);
    const std::size_t count =
        start < signalLength ? std::min(signalLength - start, windowed.size()) : 0;
    if (count > 0) {
      const float* samples = nullptr;
      if (!readsAudio) {
        samples = padded.data() + start;
      } else if (start >= padding && start + count <= padding + n) {
        samples = audio.data() + (start - padding);
      } else {
        for (std::size_t k = 0; k < count; ++k) padded[k] = paddedSample(start + k);
        samples = padded.data();
      }
      platform::dsp::multiply(std::span<const float>(samples, count),
                              std::span<const float>(hannWindow_).first(count),
                              windowed.first(count));
    }
    std::fill(windowed.begin() + static_cast<std::ptrdiff_t>(count), windowed.end(), 0.0f);
    if (fft_) {
      fft_->execute();
      fft_->powerSpectrum(powerSpec_);
    }
    melEnergies();
    const auto frameIndex = static_cast<std::size_t>(t);
    for (std::size_t m = 0; m < mels; ++m) {
      const float value = logOf(energies_[m]);
      if (layout == Layout::frameMajor) {
        result.features[frameIndex * mels + m] = value;
      } else {
        result.features[m * static_cast<std::size_t>(paddedFrameCount) + frameIndex] = value;
      }
    }
  }
}

AudioMelSpectrogram::NestedResult AudioMelSpectrogram::compute(std::span<const float> audio) {
  const int n = static_cast<int>(audio.size());
  const int steps = (n - winLength_) / hopLength_;
  // Truncation toward zero: a span shorter than one hop below the window still gives one frame.
  if (steps < 0) return NestedResult{};
  const int frameCount = steps + 1;
  const auto mels = static_cast<std::size_t>(nMels_);
  const auto frames = static_cast<std::size_t>(frameCount);
  NestedResult result{{std::vector<std::vector<float>>(mels, std::vector<float>(frames, 0.0f))},
                      frameCount};
  for (std::size_t t = 0; t < frames; ++t) {
    std::fill(frame_.begin(), frame_.end(), 0.0f);
    const std::size_t start = t * static_cast<std::size_t>(hopLength_);
    for (std::size_t k = 0; k < static_cast<std::size_t>(winLength_); ++k) {
      if (start + k < audio.size()) frame_[k] = audio[start + k] * hannWindow_[k];
    }
    if (fft_) {
      computePowerSpectrum();
    } else {
      std::fill(powerSpec_.begin(), powerSpec_.end(), 0.0f);
    }
    for (std::size_t m = 0; m < mels; ++m) {
      float energy = 0;
      const auto& filter = melFilterbank_[m];
      for (std::size_t j = 0; j < powerSpec_.size(); ++j) energy += filter[j] * powerSpec_[j];
      result.features[0][m][t] = logOf(energy);
    }
  }
  return result;
}

}  // namespace corvane
