#include "engine/tts/styletts2/styletts2_mel_extractor.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/dsp/real_fft.h"
#include "platform/dsp/vector_ops.h"

namespace corvane {

namespace {

float hertzToMel(float hertz) { return 2595.0F * std::log10(1.0F + hertz / 700.0F); }

float melToHertz(float mel) { return 700.0F * (std::pow(10.0F, mel / 2595.0F) - 1.0F); }

}  // namespace

StyleTTS2MelExtractor::StyleTTS2MelExtractor(int nFFT, int winLength, int hopLength, int nMels,
                                             int sampleRate, float mean, float std, float logEps)
    : nFFT_(nFFT),
      winLength_(winLength),
      hopLength_(hopLength),
      nMels_(nMels),
      mean_(mean),
      std_(std),
      logEps_(logEps),
      nFreqBins_(nFFT / 2 + 1) {
  if (nFFT < 2 || (nFFT & (nFFT - 1)) != 0) {
    throw std::invalid_argument("The transform length must be a power of two.");
  }
  if (hopLength < 1) throw std::invalid_argument("The hop length must be at least 1.");
  if (winLength < 1 || winLength > nFFT) {
    throw std::invalid_argument("The window must fit the transform.");
  }
  if (nMels < 1) throw std::invalid_argument("There must be at least one mel band.");
  window_ = hannWindow(winLength, nFFT);
  melFilterbankFlat_ =
      melFilterbank(nMels, nFFT, sampleRate, 0.0F, static_cast<float>(sampleRate) / 2.0F);
  const auto bins = static_cast<std::size_t>(nFreqBins_);
  for (int band = 0; band < nMels; ++band) {
    const auto row = std::span<const float>(melFilterbankFlat_)
                         .subspan(static_cast<std::size_t>(band) * bins, bins);
    const auto first = std::find_if(row.begin(), row.end(), [](float w) { return w != 0.0F; });
    const auto last = std::find_if(row.rbegin(), row.rend(), [](float w) { return w != 0.0F; });
    BandWeights weights;
    if (first != row.end()) {
      weights.firstBin = static_cast<std::size_t>(first - row.begin());
      weights.weights.assign(first, last.base());
    }
    bands_.push_back(std::move(weights));
  }
}

std::vector<float> StyleTTS2MelExtractor::hannWindow(int winLength, int nFFT) {
  std::vector<float> window(static_cast<std::size_t>(std::max(nFFT, 0)), 0.0F);
  const int offset = (nFFT - winLength) / 2;
  for (int i = 0; i < winLength && offset + i < nFFT; ++i) {
    const float phase = static_cast<float>(i) * 6.283185F / static_cast<float>(winLength);
    window[static_cast<std::size_t>(offset + i)] = 0.5F * (1.0F - std::cos(phase));
  }
  return window;
}

std::vector<float> StyleTTS2MelExtractor::melFilterbank(int nMels, int nFFT, int sampleRate,
                                                        float fMin, float fMax) {
  const int bins = nFFT / 2 + 1;
  std::vector<float> frequencies(static_cast<std::size_t>(bins));
  for (int j = 0; j < bins; ++j) {
    frequencies[static_cast<std::size_t>(j)] =
        static_cast<float>(j) * (static_cast<float>(sampleRate) / static_cast<float>(nFFT));
  }
  const float melMin = hertzToMel(fMin);
  const float melMax = hertzToMel(fMax);
  std::vector<float> edges(static_cast<std::size_t>(nMels + 2));
  for (int i = 0; i < nMels + 2; ++i) {
    const float point =
        static_cast<float>(i) / static_cast<float>(nMels + 1) * (melMax - melMin) + melMin;
    edges[static_cast<std::size_t>(i)] = melToHertz(point);
  }
  std::vector<float> filterbank(static_cast<std::size_t>(nMels) * bins, 0.0F);
  for (int band = 0; band < nMels; ++band) {
    const float lower = edges[static_cast<std::size_t>(band)];
    const float centre = edges[static_cast<std::size_t>(band + 1)];
    const float upper = edges[static_cast<std::size_t>(band + 2)];
    for (int j = 0; j < bins; ++j) {
      const float f = frequencies[static_cast<std::size_t>(j)];
      if (f < lower || f > upper) continue;
      float weight = 0.0F;
      if (f <= centre) {
        weight = centre - lower > 0.0F ? (f - lower) / (centre - lower) : 0.0F;
      } else {
        weight = upper - centre > 0.0F ? (upper - f) / (upper - centre) : 0.0F;
      }
      filterbank[static_cast<std::size_t>(band) * bins + j] = std::max(weight, 0.0F);
    }
  }
  return filterbank;
}

std::vector<float> StyleTTS2MelExtractor::reflectPad(std::span<const float> audio, int pad) {
  const auto p = static_cast<std::size_t>(std::max(pad, 0));
  const std::size_t n = audio.size();
  if (n == 0) return std::vector<float>(2 * p, 0.0F);
  std::vector<float> padded;
  padded.reserve(n + 2 * p);
  for (std::size_t j = 0; j < p; ++j) padded.push_back(audio[std::min(n - 1, p - j)]);
  padded.insert(padded.end(), audio.begin(), audio.end());
  for (std::size_t k = 0; k < p; ++k) {
    const std::ptrdiff_t index =
        static_cast<std::ptrdiff_t>(n) - 2 - static_cast<std::ptrdiff_t>(k);
    padded.push_back(audio[static_cast<std::size_t>(std::max<std::ptrdiff_t>(index, 0))]);
  }
  return padded;
}

StyleTTS2MelExtractor::Mel StyleTTS2MelExtractor::extract(std::span<const float> audio) const {
  const std::vector<float> padded = reflectPad(audio, nFFT_ / 2);
  const auto n = static_cast<std::size_t>(nFFT_);
  const int frames =
      static_cast<int>((padded.size() - n) / static_cast<std::size_t>(hopLength_)) + 1;
  Mel result{std::vector<float>(static_cast<std::size_t>(nMels_) * frames), frames};
  const auto transform = platform::dsp::RealFft::make(n);
  const auto bins = static_cast<std::size_t>(nFreqBins_);
  std::vector<float> power(bins, 0.0F);
  const auto frameCount = static_cast<std::size_t>(frames);
  for (int frame = 0; frame < frames; ++frame) {
    if (transform) {
      const float* start = padded.data() + static_cast<std::size_t>(frame) * hopLength_;
      platform::dsp::multiply(std::span<const float>(start, n), window_, transform->input());
      transform->execute();
      transform->powerSpectrum(power);
    }
    for (std::size_t band = 0; band < bands_.size(); ++band) {
      const BandWeights& weights = bands_[band];
      result.mel[band * frameCount + static_cast<std::size_t>(frame)] =
          weights.weights.empty()
              ? 0.0F
              : platform::dsp::dot(weights.weights, std::span<const float>(power).subspan(
                                                        weights.firstBin, weights.weights.size()));
    }
  }
  platform::dsp::addScalar(result.mel, logEps_, result.mel);
  platform::dsp::naturalLog(result.mel, result.mel);
  platform::dsp::addScalar(result.mel, -mean_, result.mel);
  platform::dsp::scale(result.mel, 1.0F / std_, result.mel);
  return result;
}

}  // namespace corvane
