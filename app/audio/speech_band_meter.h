#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "app/audio/audio_meter_frame.h"

namespace sayl {

// Levels of a recording's converted audio, buffer by buffer: a first-order high-pass at 120 Hz
// followed by a first-order low-pass at 3,600 Hz give the speech band, whose RMS and peak feed
// the meter; the overall RMS feeds the voiced-seconds statistic and the peak level. The filter
// states carry over from one buffer to the next for the whole recording, so a buffer is
// measured as the continuation of the audio before it. Not thread-safe: its owner locks.
class SpeechBandMeter {
 public:
  // Overall RMS above which a buffer counts as voiced (strictly above).
  static constexpr float voicedThreshold = 0.012f;

  explicit SpeechBandMeter(double sampleRate);

  // Measures one buffer of mono samples; answers its meter frame. An empty buffer changes
  // nothing and answers none.
  std::optional<AudioMeterFrame> measure(std::span<const float> samples);

  double accumulatedVoicedSeconds() const { return accumulatedVoicedSeconds_; }
  float maxRMS() const { return maxRMS_; }
  std::uint64_t meterSequence() const { return meterSequence_; }
  double capturedDuration() const { return capturedDuration_; }
  float highPassAlpha() const { return highPassAlpha_; }
  float lowPassAlpha() const { return lowPassAlpha_; }

 private:
  double sampleRate_;
  double accumulatedVoicedSeconds_ = 0;
  float maxRMS_ = 0;
  std::uint64_t meterSequence_ = 0;
  double capturedDuration_ = 0;
  float highPassInput_ = 0;
  float highPassOutput_ = 0;
  float lowPassOutput_ = 0;
  float highPassAlpha_;
  float lowPassAlpha_;
};

}  // namespace sayl
