#include "engine/tts/luxtts/luxtts_mel_extractor.h"

#include "engine/foundation/audio_mel_spectrogram.h"
#include "engine/tts/luxtts/luxtts_constants.h"

namespace corvane {

namespace {

AudioMelSpectrogram::Options luxTtsMelOptions() {
  AudioMelSpectrogram::Options options;
  options.sampleRate = LuxTtsConstants::melSampleRate;
  options.nMels = LuxTtsConstants::nMels;
  options.nFFT = LuxTtsConstants::nFFT;
  options.hopLength = LuxTtsConstants::hopLength;
  options.winLength = LuxTtsConstants::nFFT;
  options.preemph = 0;
  options.logFloor = LuxTtsConstants::logMelFloor;
  options.logFloorMode = AudioMelSpectrogram::LogFloorMode::clamped;
  options.windowPeriodic = true;
  options.melScale = AudioMelSpectrogram::MelScale::htk;
  options.melNormalization = AudioMelSpectrogram::MelNormalization::none;
  options.spectrum = AudioMelSpectrogram::Spectrum::magnitude;
  return options;
}

}  // namespace

LuxTtsMelExtractor::LuxTtsMelExtractor()
    : mel_(std::make_unique<AudioMelSpectrogram>(luxTtsMelOptions())) {}

LuxTtsMelExtractor::~LuxTtsMelExtractor() = default;

std::vector<float> LuxTtsMelExtractor::extract(std::span<const float> audio) {
  const std::size_t frames = frameCount(audio.size());
  if (frames == 0 || !mel_->hasTransform()) return {};
  // The prompt runs to seconds of samples: its padded copy goes with the call.
  return mel_
      ->computeFlat(audio, 0, AudioMelSpectrogram::PaddingMode::reflect, static_cast<int>(frames))
      .features;
}

}  // namespace corvane
