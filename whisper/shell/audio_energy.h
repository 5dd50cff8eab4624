#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace larkspur {

// The energy of one captured buffer: its level relative to the quietest recent buffer (0 to 1),
// root mean square, largest and smallest magnitude.
struct AudioEnergy {
  float rel = 0;
  float avg = 0;
  float max = 0;
  float min = 0;
  friend bool operator==(const AudioEnergy&, const AudioEnergy&) = default;
};

// Root mean square, largest and smallest magnitude (`rel` left 0); all 0 for no samples.
AudioEnergy calculateEnergy(std::span<const float> samples);
float calculateAverageEnergy(std::span<const float> samples);
// The level in dB mapped linearly from the reference (the reference level in dB, never below
// -160 dB; -60 dB without one) to 0 dB, clamped to 0 to 1; silence gives 0.
float calculateRelativeEnergy(std::span<const float> samples,
                              std::optional<float> relativeTo = std::nullopt);
// Whether any of the relative energies of the next `nextBufferInSeconds` (one entry per 0.1 s,
// newest last) is above the threshold; the newest ten entries of a longer stretch are left out.
// Throws std::invalid_argument for a span of time that is not finite.
bool isVoiceDetected(std::span<const float> relativeEnergies, float nextBufferInSeconds,
                     float silenceThreshold);
// One flag per chunk `frameLengthSamples` apart (reaching `frameOverlapSamples` further): its
// root mean square is above the threshold. Chunks past the samples are silent. Throws
// std::invalid_argument for a negative count or a frame length below one.
std::vector<bool> calculateVoiceActivityInChunks(std::span<const float> samples,
                                                 std::int64_t chunkCount,
                                                 std::int64_t frameLengthSamples,
                                                 std::int64_t frameOverlapSamples,
                                                 float energyThreshold);
// Sample ranges [start, end) of speech by the default energy detector.
std::vector<std::pair<std::int64_t, std::int64_t>> calculateNonSilentChunks(
    std::span<const float> samples);

}  // namespace larkspur
