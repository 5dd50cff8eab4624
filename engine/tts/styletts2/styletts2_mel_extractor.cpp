#include "engine/tts/styletts2/styletts2_mel_extractor.h"

#include <algorithm>
#include <stdexcept>

#include "engine/foundation/audio_mel_spectrogram.h"
#include "platform/dsp/vector_ops.h"

namespace corvane {

StyleTTS2MelExtractor::StyleTTS2MelExtractor(int nFFT, int winLength, int hopLength, int nMels,
                                             int sampleRate, float mean, float std, float logEps)
    : nFFT_(nFFT), hopLength_(hopLength), mean_(mean), std_(std), nFreqBins_(nFFT / 2 + 1) {
  if (nFFT < 2 || (nFFT & (nFFT - 1)) != 0) {
    throw std::invalid_argument("The transform length must be a power of two.");
  }
  if (hopLength < 1) throw std::invalid_argument("The hop length must be at least 1.");
  if (winLength < 1 || winLength > nFFT) {
    throw std::invalid_argument("The window must fit the transform.");
  }
  if (nMels < 1) throw std::invalid_argument("There must be at least one mel band.");
  AudioMelSpectrogram::Options options;
  options.sampleRate = sampleRate;
  options.nMels = nMels;
  options.nFFT = nFFT;
  options.hopLength = hopLength;
  options.winLength = winLength;
  options.preemph = 0;
  options.logFloor = logEps;
  options.windowPeriodic = true;
  options.melScale = AudioMelSpectrogram::MelScale::htk;
  options.melNormalization = AudioMelSpectrogram::MelNormalization::none;
  mel_ = std::make_unique<AudioMelSpectrogram>(options);
  window_.assign(static_cast<std::size_t>(nFFT), 0.0F);
  std::copy(mel_->hannWindow().begin(), mel_->hannWindow().end(),
            window_.begin() + (nFFT - winLength) / 2);
}

StyleTTS2MelExtractor::~StyleTTS2MelExtractor() = default;

const std::vector<float>& StyleTTS2MelExtractor::melFilterbankFlat() const {
  return mel_->melFilterbankFlat();
}

std::vector<float> StyleTTS2MelExtractor::reflectPad(std::span<const float> audio, int pad) {
  return AudioMelSpectrogram::reflectPad(audio, pad);
}

StyleTTS2MelExtractor::Mel StyleTTS2MelExtractor::extract(std::span<const float> audio) const {
  // No recording still gives one frame: that of silence.
  static constexpr float silence[1] = {0.0F};
  const std::span<const float> signal = audio.empty() ? std::span<const float>(silence) : audio;
  const int frames = static_cast<int>(audio.size() / static_cast<std::size_t>(hopLength_)) + 1;
  Mel result;
  {
    const std::lock_guard<std::mutex> turn(melTurn_);
    result.mel =
        mel_->computeFlatTransposed(signal, 0, AudioMelSpectrogram::PaddingMode::reflect, frames)
            .features;
  }
  result.frames = frames;
  platform::dsp::addScalar(result.mel, -mean_, result.mel);
  platform::dsp::scale(result.mel, 1.0F / std_, result.mel);
  return result;
}

}  // namespace corvane
