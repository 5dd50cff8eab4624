#include "engine/tts/luxtts/luxtts_mel_extractor.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <utility>

#include "engine/foundation/audio_mel_spectrogram.h"
#include "engine/tts/luxtts/luxtts_constants.h"
#include "platform/dsp/real_fft.h"
#include "platform/dsp/vector_ops.h"

namespace corvane {

namespace {

constexpr std::size_t melFftSize = LuxTtsConstants::nFFT;
constexpr std::size_t melBins = melFftSize / 2 + 1;
constexpr std::size_t melBands = LuxTtsConstants::nMels;
constexpr std::size_t melHop = LuxTtsConstants::hopLength;
constexpr std::size_t melPadding = melFftSize / 2;
// Frames whose band sums are formed together, one per lane of a vector the compiler keeps in
// registers (element-wise arithmetic: each lane rounds as a scalar sum would).
constexpr std::size_t melBlock = 4;
using MelLanes = float __attribute__((vector_size(melBlock * sizeof(float))));

MelLanes melLanesAt(const std::vector<float>& blockMagnitudes, std::size_t bin) {
  MelLanes lanes;
  std::memcpy(&lanes, blockMagnitudes.data() + bin * melBlock, sizeof lanes);
  return lanes;
}

struct LuxTtsMelTables {
  std::vector<float> window;      // melFftSize
  std::vector<float> filterbank;  // melBands rows of melBins
  // Each triangle covers a few bins: the first and one past the last bin it weighs, per band.
  std::vector<std::pair<std::size_t, std::size_t>> bandBins;
};

LuxTtsMelTables makeLuxTtsMelTables() {
  LuxTtsMelTables tables;
  tables.window = AudioMelSpectrogram::createHannWindow(melFftSize, true);
  for (const std::vector<float>& row : AudioMelSpectrogram::createMelFilterbank(
           melFftSize, melBands, LuxTtsConstants::melSampleRate, 0,
           LuxTtsConstants::melSampleRate / 2.0F, AudioMelSpectrogram::MelScale::htk,
           AudioMelSpectrogram::MelNormalization::none)) {
    tables.filterbank.insert(tables.filterbank.end(), row.begin(), row.end());
  }
  for (std::size_t band = 0; band < melBands; ++band) {
    const float* row = tables.filterbank.data() + band * melBins;
    std::size_t first = 0;
    while (first < melBins && row[first] == 0.0F) ++first;
    std::size_t last = melBins;
    while (last > first && row[last - 1] == 0.0F) --last;
    tables.bandBins.emplace_back(first, last);
  }
  return tables;
}

const LuxTtsMelTables& luxTtsMelTables() {
  static const LuxTtsMelTables tables = makeLuxTtsMelTables();
  return tables;
}

}  // namespace

LuxTtsMelExtractor::LuxTtsMelExtractor() : fft_(platform::dsp::RealFft::make(melFftSize)) {
  luxTtsMelTables();
}

LuxTtsMelExtractor::~LuxTtsMelExtractor() = default;

std::vector<float> LuxTtsMelExtractor::extract(std::span<const float> audio) {
  const std::size_t count = audio.size();
  const std::size_t frames = frameCount(count);
  if (count == 0 || frames == 0 || !fft_) return {};
  const LuxTtsMelTables& tables = luxTtsMelTables();

  // Mirror images that leave out the edge sample; a clip shorter than the padding repeats its
  // far end instead of reading outside it.
  // Built in order rather than zeroed first: the prompt runs to seconds of samples.
  std::vector<float> padded;
  padded.reserve(count + 2 * melPadding);
  for (std::size_t j = melPadding; j >= 1; --j) padded.push_back(audio[std::min(j, count - 1)]);
  padded.insert(padded.end(), audio.begin(), audio.end());
  for (std::size_t j = 1; j <= melPadding; ++j) {
    padded.push_back(audio[count - 1 - std::min(j, count - 1)]);
  }

  // The band sums run over a block of frames at once, one frame per lane, so that they
  // vectorize while each frame's sum keeps its order: two running sums, even and odd bins.
  std::vector<float> blockMagnitudes(melBins * melBlock);
  std::vector<float> mel(frames * melBands);
  const std::span<float> input = fft_->input();
  for (std::size_t blockStart = 0; blockStart < frames; blockStart += melBlock) {
    const std::size_t lanes = std::min(melBlock, frames - blockStart);
    for (std::size_t lane = 0; lane < lanes; ++lane) {
      const std::span<const float> source(padded.data() + (blockStart + lane) * melHop, melFftSize);
      platform::dsp::multiply(source, tables.window, input);
      fft_->execute();
      const std::span<const std::complex<float>> spectrum = fft_->output();
      for (std::size_t bin = 0; bin < melBins; ++bin) {
        const float re = spectrum[bin].real();
        const float im = spectrum[bin].imag();
        blockMagnitudes[bin * melBlock + lane] = std::sqrt(re * re + im * im);
      }
    }
    for (std::size_t band = 0; band < melBands; ++band) {
      const auto [first, last] = tables.bandBins[band];
      const float* weights = tables.filterbank.data() + band * melBins;
      MelLanes even{};
      MelLanes odd{};
      std::size_t bin = first;
      for (; bin + 1 < last; bin += 2) {
        even += weights[bin] * melLanesAt(blockMagnitudes, bin);
        odd += weights[bin + 1] * melLanesAt(blockMagnitudes, bin + 1);
      }
      if (bin < last) even += weights[bin] * melLanesAt(blockMagnitudes, bin);
      const MelLanes sums = even + odd;
      for (std::size_t lane = 0; lane < lanes; ++lane) {
        mel[(blockStart + lane) * melBands + band] = sums[lane];
      }
    }
  }
  platform::dsp::lowerThreshold(mel, LuxTtsConstants::logMelFloor, mel);
  platform::dsp::naturalLog(mel, mel);
  return mel;
}

}  // namespace corvane
