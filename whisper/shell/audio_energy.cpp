#include "whisper/shell/audio_energy.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "whisper/shell/voice_activity_detector.h"

namespace larkspur {

AudioEnergy calculateEnergy(std::span<const float> samples) {
  if (samples.empty()) return {};
  AudioEnergy energy;
  energy.min = std::numeric_limits<float>::infinity();
  double squares = 0;
  for (const float sample : samples) {
    const float magnitude = std::abs(sample);
    squares += static_cast<double>(sample) * sample;
    energy.max = std::max(energy.max, magnitude);
    energy.min = std::min(energy.min, magnitude);
  }
  energy.avg = static_cast<float>(std::sqrt(squares / static_cast<double>(samples.size())));
  return energy;
}

float calculateAverageEnergy(std::span<const float> samples) {
  return calculateEnergy(samples).avg;
}

float calculateRelativeEnergy(std::span<const float> samples, std::optional<float> relativeTo) {
  const float level = 20 * std::log10(calculateAverageEnergy(samples));
  float reference = -60;
  if (relativeTo) {
    // NaN compares false, so it is raised to the floor as well.
    const float floorLevel = *relativeTo >= 1e-8f ? *relativeTo : 1e-8f;
    reference = 20 * std::log10(floorLevel);
  }
  const float value = std::max(std::min((level - reference) / (0 - reference), 1.0f), 0.0f);
  return std::isnan(value) ? 0.0f : value;
}

bool isVoiceDetected(std::span<const float> relativeEnergies, float nextBufferInSeconds,
                     float silenceThreshold) {
  if (!std::isfinite(nextBufferInSeconds)) {
    throw std::invalid_argument("The span of time to check for voice is not finite");
  }
  const float entries = std::max(0.0f, nextBufferInSeconds / 0.1f);
  const auto window = static_cast<std::size_t>(
      std::min<double>(entries, static_cast<double>(relativeEnergies.size())));
  const auto recent = relativeEnergies.last(window);
  const std::size_t checked = std::min(
      recent.size(), std::max<std::size_t>(10, recent.size() > 10 ? recent.size() - 10 : 0));
  return std::any_of(recent.begin(), recent.begin() + static_cast<std::ptrdiff_t>(checked),
                     [&](float energy) { return energy > silenceThreshold; });
}

std::vector<bool> calculateVoiceActivityInChunks(std::span<const float> samples,
                                                 std::int64_t chunkCount,
                                                 std::int64_t frameLengthSamples,
                                                 std::int64_t frameOverlapSamples,
                                                 float energyThreshold) {
  if (chunkCount < 0 || frameLengthSamples < 1 || frameOverlapSamples < 0) {
    throw std::invalid_argument("Voice activity needs a chunk count and frame sizes that fit");
  }
  const auto count = static_cast<std::int64_t>(samples.size());
  std::vector<bool> flags(static_cast<std::size_t>(chunkCount));
  for (std::int64_t i = 0; i < chunkCount; ++i) {
    const std::int64_t start = std::min(i * frameLengthSamples, count);
    const std::int64_t end = std::min(start + frameLengthSamples + frameOverlapSamples, count);
    flags[static_cast<std::size_t>(i)] =
        calculateAverageEnergy(samples.subspan(static_cast<std::size_t>(start),
                                               static_cast<std::size_t>(end - start))) >
        energyThreshold;
  }
  return flags;
}

std::vector<std::pair<std::int64_t, std::int64_t>> calculateNonSilentChunks(
    std::span<const float> samples) {
  return EnergyVAD(16000, 1600, 0, 0.02f).calculateActiveChunks(samples);
}

}  // namespace larkspur
