#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace larkspur {

// Judges 16 kHz mono samples frame by frame: speech or not. Frames start every
// `frameLengthSamples` samples; a detector may look `frameOverlapSamples` further. Immutable.
class VoiceActivityDetector {
 public:
  // `frameLengthSamples` must be positive.
  VoiceActivityDetector(std::int64_t sampleRate, std::int64_t frameLengthSamples,
                        std::int64_t frameOverlapSamples);
  virtual ~VoiceActivityDetector() = default;

  std::int64_t sampleRate() const { return sampleRate_; }
  std::int64_t frameLengthSamples() const { return frameLengthSamples_; }
  std::int64_t frameOverlapSamples() const { return frameOverlapSamples_; }

  // One flag per frame, true for speech.
  virtual std::vector<bool> voiceActivity(std::span<const float> samples) const = 0;
  // Sample ranges [start, end) of consecutive speech frames.
  std::vector<std::pair<std::int64_t, std::int64_t>> calculateActiveChunks(
      std::span<const float> samples) const;
  std::int64_t voiceActivityIndexToAudioSampleIndex(std::int64_t index) const;
  float voiceActivityIndexToSeconds(std::int64_t index) const;
  // The first longest run [start, end) of frames without speech; none without one.
  static std::optional<std::pair<std::int64_t, std::int64_t>> findLongestSilence(
      const std::vector<bool>& flags);

 private:
  std::int64_t sampleRate_;
  std::int64_t frameLengthSamples_;
  std::int64_t frameOverlapSamples_;
};

// Speech where a frame's root-mean-square level is above the threshold.
class EnergyVAD final : public VoiceActivityDetector {
 public:
  EnergyVAD(std::int64_t sampleRate = 16000, std::int64_t frameLengthSamples = 1600,
            std::int64_t frameOverlapSamples = 0, float energyThreshold = 0.02f);
  // Frame length and overlap in seconds.
  static EnergyVAD fromSeconds(std::int64_t sampleRate, float frameLength, float frameOverlap,
                               float energyThreshold);

  float energyThreshold() const { return energyThreshold_; }
  std::vector<bool> voiceActivity(std::span<const float> samples) const override;

 private:
  float energyThreshold_;
};

}  // namespace larkspur
