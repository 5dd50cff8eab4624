#include "app/audio/speech_band_meter.h"

#include <algorithm>
#include <cmath>

namespace sayl {
namespace {

// Time constants of the band edges: 1/(2π·120 Hz) and 1/(2π·3600 Hz).
constexpr double highPassRC = 0.0013262911924324613;
constexpr double lowPassRC = 4.420970641441538e-05;

}  // namespace

SpeechBandMeter::SpeechBandMeter(double sampleRate)
    : sampleRate_(sampleRate),
      highPassAlpha_(static_cast<float>(highPassRC / (highPassRC + 1.0 / sampleRate))),
      lowPassAlpha_(static_cast<float>((1.0 / sampleRate) / (lowPassRC + 1.0 / sampleRate))) {}

std::optional<AudioMeterFrame> SpeechBandMeter::measure(std::span<const float> samples) {
  if (samples.empty()) return std::nullopt;
  float highIn = highPassInput_;
  float highOut = highPassOutput_;
  float lowOut = lowPassOutput_;
  float bandEnergy = 0;
  float totalEnergy = 0;
  float peak = 0;
  for (const float x : samples) {
    const float h = (highOut + x - highIn) * highPassAlpha_;
    highIn = x;
    highOut = h;
    const float b = (h - lowOut) * lowPassAlpha_ + lowOut;
    lowOut = b;
    bandEnergy += b * b;
    totalEnergy += x * x;
    peak = std::max(peak, std::fabs(b));
  }
  highPassInput_ = highIn;
  highPassOutput_ = highOut;
  lowPassOutput_ = lowOut;

  const auto n = static_cast<float>(samples.size());
  const double seconds = static_cast<double>(samples.size()) / sampleRate_;
  // Compared in float, the type the level is computed in: a level that prints as 0.012 is not
  // voiced.
  const float rms = std::sqrt(totalEnergy / n);
  if (rms > voicedThreshold) accumulatedVoicedSeconds_ += seconds;
  if (rms > maxRMS_) maxRMS_ = rms;
  ++meterSequence_;
  capturedDuration_ += seconds;

  return AudioMeterFrame{
      .rms = std::sqrt(bandEnergy / n),
      .peak = peak,
      .speechBandShare = std::min(1.0f, bandEnergy / std::max(1e-12f, totalEnergy)),
      .sequence = meterSequence_,
      .timestamp = capturedDuration_,
  };
}

}  // namespace sayl
