#include "whisper/shell/voice_activity_detector.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace larkspur {

VoiceActivityDetector::VoiceActivityDetector(std::int64_t sampleRate,
                                             std::int64_t frameLengthSamples,
                                             std::int64_t frameOverlapSamples)
    : sampleRate_(sampleRate),
      frameLengthSamples_(frameLengthSamples),
      frameOverlapSamples_(frameOverlapSamples) {
  if (frameLengthSamples <= 0) {
    throw std::invalid_argument("A voice activity frame needs at least one sample");
  }
}

std::vector<std::pair<std::int64_t, std::int64_t>> VoiceActivityDetector::calculateActiveChunks(
    std::span<const float> samples) const {
  const std::vector<bool> flags = voiceActivity(samples);
  const auto count = static_cast<std::int64_t>(samples.size());
  std::vector<std::pair<std::int64_t, std::int64_t>> chunks;
  for (std::size_t i = 0; i < flags.size(); ++i) {
    if (!flags[i]) continue;
    const std::int64_t start = static_cast<std::int64_t>(i) * frameLengthSamples_;
    const std::int64_t end = std::min(start + frameLengthSamples_, count);
    if (i > 0 && flags[i - 1] && !chunks.empty()) {
      chunks.back().second = end;
    } else {
      chunks.emplace_back(start, end);
    }
  }
  return chunks;
}

std::int64_t VoiceActivityDetector::voiceActivityIndexToAudioSampleIndex(std::int64_t index) const {
  return index * frameLengthSamples_;
}

float VoiceActivityDetector::voiceActivityIndexToSeconds(std::int64_t index) const {
  return static_cast<float>(index * frameLengthSamples_) / static_cast<float>(sampleRate_);
}

std::optional<std::pair<std::int64_t, std::int64_t>> VoiceActivityDetector::findLongestSilence(
    const std::vector<bool>& flags) {
  std::optional<std::pair<std::int64_t, std::int64_t>> longest;
  std::int64_t runStart = -1;
  const auto count = static_cast<std::int64_t>(flags.size());
  for (std::int64_t i = 0; i <= count; ++i) {
    const bool silent = i < count && !flags[static_cast<std::size_t>(i)];
    if (silent && runStart < 0) runStart = i;
    if (!silent && runStart >= 0) {
      if (!longest || i - runStart > longest->second - longest->first) longest.emplace(runStart, i);
      runStart = -1;
    }
  }
  return longest;
}

EnergyVAD::EnergyVAD(std::int64_t sampleRate, std::int64_t frameLengthSamples,
                     std::int64_t frameOverlapSamples, float energyThreshold)
    : VoiceActivityDetector(sampleRate, frameLengthSamples, frameOverlapSamples),
      energyThreshold_(energyThreshold) {}

EnergyVAD EnergyVAD::fromSeconds(std::int64_t sampleRate, float frameLength, float frameOverlap,
                                 float energyThreshold) {
  const float length = frameLength * static_cast<float>(sampleRate);
  const float overlap = frameOverlap * static_cast<float>(sampleRate);
  if (!std::isfinite(length) || !std::isfinite(overlap) || std::abs(length) > 9.2e18f ||
      std::abs(overlap) > 9.2e18f) {
    throw std::invalid_argument("Voice activity frames must be a finite number of samples");
  }
  return EnergyVAD(sampleRate, static_cast<std::int64_t>(length),
                   static_cast<std::int64_t>(overlap), energyThreshold);
}

std::vector<bool> EnergyVAD::voiceActivity(std::span<const float> samples) const {
  const auto count = static_cast<std::int64_t>(samples.size());
  const std::int64_t frames = (count + frameLengthSamples() - 1) / frameLengthSamples();
  std::vector<bool> flags(static_cast<std::size_t>(frames));
  for (std::int64_t i = 0; i < frames; ++i) {
    const std::int64_t start = i * frameLengthSamples();
    const std::int64_t end = std::min(start + frameLengthSamples() + frameOverlapSamples(), count);
    float energy = 0;
    for (std::int64_t s = start; s < end; ++s) energy += samples[s] * samples[s];
    const float level = end > start ? std::sqrt(energy / static_cast<float>(end - start)) : 0.0f;
    flags[static_cast<std::size_t>(i)] = level > energyThreshold_;
  }
  return flags;
}

}  // namespace larkspur
