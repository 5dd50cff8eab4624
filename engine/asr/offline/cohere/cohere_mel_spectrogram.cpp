#include "engine/asr/offline/cohere/cohere_mel_spectrogram.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/asr/offline/cohere/cohere_asr_error.h"
#include "engine/asr/offline/cohere/cohere_log.h"
#include "engine/asr/offline/decimal_text.h"
#include "engine/foundation/audio_mel_spectrogram.h"
#include "platform/dsp/real_fft.h"
#include "platform/dsp/vector_ops.h"

namespace corvane {
namespace {

int cohereFftSize(int winLength) {
  if (winLength < 2) return 1;
  int size = 1;
  while (size < winLength) size *= 2;
  return std::max(size, 2);
}

}  // namespace

CohereMelSpectrogram::CohereMelSpectrogram(Config config) : config_(config) {
  if (config_.hopLength < 1) {
    throw CohereAsrError::invalidInput("Mel hop length must be at least 1, not " +
                                       decimalText(config_.hopLength));
  }
  if (config_.winLength < 0 || config_.nMels < 0 || config_.sampleRate < 1) {
    throw CohereAsrError::invalidInput("Mel window, band count and sample rate must be positive");
  }
  nFFT_ = cohereFftSize(config_.winLength);
  if (nFFT_ < 2 || !platform::dsp::RealFft::make(static_cast<std::size_t>(nFFT_))) {
    throw CohereAsrError::invalidInput("FFT setup failed for n=" + decimalText(nFFT_));
  }

  const std::vector<float> window = AudioMelSpectrogram::createHannWindow(config_.winLength, false);
  if (config_.winLength >= nFFT_) {
    paddedWindow_ = window;
    paddedWindow_.resize(static_cast<std::size_t>(nFFT_));
  } else {
    paddedWindow_.assign(static_cast<std::size_t>(nFFT_), 0.0f);
    std::copy(window.begin(), window.end(),
              paddedWindow_.begin() + (nFFT_ - config_.winLength) / 2);
  }

  melFilter_ = AudioMelSpectrogram::createMelFilterbank(nFFT_, config_.nMels, config_.sampleRate,
                                                        config_.fMin, config_.fMax);
  bandSpans_.reserve(melFilter_.size());
  for (const auto& band : melFilter_) {
    const auto first = std::find_if(band.begin(), band.end(), [](float w) { return w != 0.0f; });
    const auto last = std::find_if(band.rbegin(), band.rend(), [](float w) { return w != 0.0f; });
    BandSpan span;
    if (first != band.end()) {
      span.first = static_cast<int>(first - band.begin());
      span.end = static_cast<int>(band.rend() - last);
    }
    bandSpans_.push_back(span);
  }
}

CohereMelSpectrogram::~CohereMelSpectrogram() = default;

int CohereMelSpectrogram::validFrameCount(long long sampleCount) const {
  return static_cast<int>(std::max(0LL, sampleCount) / config_.hopLength);
}

CohereMelSpectrogram::Output CohereMelSpectrogram::compute(std::span<const float> samples) const {
  const std::size_t n = samples.size();
  const int hop = config_.hopLength;
  const std::size_t pad = static_cast<std::size_t>(nFFT_ / 2);

  // Frames are taken from the centre-padded, pre-emphasised signal without building it: each
  // sample is made as the frame reads it, so a call holds no copy of its input.
  const bool emphasised = config_.preemph != 0.0f && n >= 2;
  const float preemph = config_.preemph;
  const auto emphasisedSample = [&](long long j) -> float {
    if (j < 0 || j >= static_cast<long long>(n)) return 0.0f;
    if (!emphasised || j == 0) return samples[static_cast<std::size_t>(j)];
    return samples[static_cast<std::size_t>(j)] -
           preemph * samples[static_cast<std::size_t>(j) - 1];
  };
  // nFFT is even, so the centre padding adds exactly one frame to the whole hops.
  const int frames = static_cast<int>(n / static_cast<std::size_t>(hop)) + 1;
  Output output;
  output.validFrames = std::min(validFrameCount(static_cast<long long>(n)), frames);
  output.mel.resize(melFilter_.size());
  for (std::vector<float>& band : output.mel) band.reserve(static_cast<std::size_t>(frames));

  const auto fft = platform::dsp::RealFft::make(static_cast<std::size_t>(nFFT_));
  const std::size_t bins = fft->binCount();
  const std::size_t bands = melFilter_.size();
  const bool power = config_.magPower == 2.0f;
  // The window is zero outside [windowStart, windowEnd): those samples of the frame stay zero.
  const int windowStart = std::max(0, (nFFT_ - config_.winLength) / 2);
  const int windowEnd = std::min(nFFT_, windowStart + std::max(config_.winLength, 0));
  // The spectra of a group of frames are kept bin by bin, so that each weight of a band applies
  // to the whole group at once; band energies are gathered a block of groups at a time,
  // band-major, so that their logs are taken while in cache and each row grows by one copy.
  constexpr int groupFrames = 8;
  constexpr int blockFrames = 8 * groupFrames;
  std::vector<float> groupSpectra(bins * groupFrames);
  std::vector<float> block(bands * blockFrames);
  float* __restrict in = fft->input().data();
  std::fill_n(in, nFFT_, 0.0f);
  const float* __restrict window = paddedWindow_.data();
  const float* __restrict x = samples.data();
  const auto transformFrame = [&](int t, int slot) {
    // Index in the input of the frame's sample i: t·hop + i − nFFT/2.
    const long long origin = static_cast<long long>(t) * hop - static_cast<long long>(pad);
    const long long first = origin + windowStart;
    const long long last = origin + windowEnd - 1;
    if (first >= 1 && last < static_cast<long long>(n)) {
      const float* __restrict current = x + origin;
      const float* __restrict previous = current - 1;
      if (emphasised) {
        for (int i = windowStart; i < windowEnd; ++i) {
          in[i] = (current[i] - preemph * previous[i]) * window[i];
        }
      } else {
        for (int i = windowStart; i < windowEnd; ++i) in[i] = current[i] * window[i];
      }
    } else {
      for (int i = windowStart; i < windowEnd; ++i)
        in[i] = emphasisedSample(origin + i) * window[i];
    }
    fft->execute();
    // FFTW's transform is unscaled already: its magnitudes are those of the plain DFT.
    const float* __restrict out = reinterpret_cast<const float*>(fft->output().data());
    float* __restrict spectra = groupSpectra.data() + slot;
    for (std::size_t k = 0; k < bins; ++k) {
      float squared = out[2 * k] * out[2 * k] + out[2 * k + 1] * out[2 * k + 1];
      if (!power) squared = std::pow(std::sqrt(squared), config_.magPower);
      spectra[k * groupFrames] = squared;
    }
  };
  for (int groupStart = 0; groupStart < frames; groupStart += groupFrames) {
    const int count = std::min(groupFrames, frames - groupStart);
    for (int slot = 0; slot < count; ++slot) transformFrame(groupStart + slot, slot);
    const int inBlock = groupStart % blockFrames;
    for (std::size_t m = 0; m < bands; ++m) {
      const float* __restrict weights = melFilter_[m].data();
      float energies[groupFrames] = {};
      for (int k = bandSpans_[m].first; k < bandSpans_[m].end; ++k) {
        const float* __restrict spectra = groupSpectra.data() + k * groupFrames;
        for (int slot = 0; slot < groupFrames; ++slot) energies[slot] += weights[k] * spectra[slot];
      }
      float* __restrict energyRow = block.data() + m * blockFrames + inBlock;
      for (int slot = 0; slot < groupFrames; ++slot)
        energyRow[slot] = energies[slot] + config_.logZeroGuard;
    }
    const int filled = inBlock + count;
    if (filled == blockFrames || groupStart + count == frames) {
      for (std::size_t m = 0; m < bands; ++m) {
        const std::span<float> row(block.data() + m * blockFrames,
                                   static_cast<std::size_t>(filled));
        platform::dsp::naturalLog(row, row);
        output.mel[m].insert(output.mel[m].end(), row.begin(), row.end());
      }
    }
  }

  const int valid = output.validFrames;
  for (std::vector<float>& band : output.mel) {
    if (valid > 1) normalizeBand(std::span<float>(band.data(), static_cast<std::size_t>(valid)));
    std::fill(band.begin() + std::max(valid, 0), band.end(), 0.0f);
  }
  return output;
}

void CohereMelSpectrogram::normalizeBand(std::span<float> band) const {
  // Sums in double over eight interleaved lanes: one running sum would wait on each addition.
  constexpr std::size_t lanes = 8;
  const std::size_t count = band.size();
  const std::size_t whole = count - count % lanes;
  double sums[lanes] = {};
  for (std::size_t t = 0; t < whole; t += lanes) {
    for (std::size_t lane = 0; lane < lanes; ++lane) sums[lane] += band[t + lane];
  }
  double sum = 0.0;
  for (double laneSum : sums) sum += laneSum;
  for (std::size_t t = whole; t < count; ++t) sum += band[t];
  const double mean = sum / static_cast<double>(count);
  double squares[lanes] = {};
  for (std::size_t t = 0; t < whole; t += lanes) {
    for (std::size_t lane = 0; lane < lanes; ++lane) {
      const double centred = band[t + lane] - mean;
      squares[lane] += centred * centred;
    }
  }
  double squareSum = 0.0;
  for (double laneSquares : squares) squareSum += laneSquares;
  for (std::size_t t = whole; t < count; ++t) squareSum += (band[t] - mean) * (band[t] - mean);
  double deviation = std::sqrt(squareSum / static_cast<double>(count - 1));
  if (!std::isfinite(deviation)) deviation = 0.0;
  const float centre = static_cast<float>(mean);
  const float scale = static_cast<float>(1.0 / (deviation + config_.cmvnEpsilon));
  for (float& value : band) value = (value - centre) * scale;
}

CohereMelSpectrogram::Output CohereMelSpectrogram::Output::padOrTruncate(int targetFrames) const {
  Output result;
  result.mel = mel;
  if (mel.empty()) return result;
  const std::size_t target = static_cast<std::size_t>(std::max(targetFrames, 0));
  for (std::vector<float>& row : result.mel) row.resize(target, 0.0f);
  result.validFrames = std::min(std::max(targetFrames, 0), validFrames);
  return result;
}

}  // namespace corvane
