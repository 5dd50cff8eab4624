#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/tts/chatterbox/chatterbox_tables.h"

namespace platform::ml {
class MLFeatureProvider;
class MLModel;
class MLMultiArray;
}  // namespace platform::ml

namespace corvane {

// A Gaussian value from two draws of the synthesis's SplitMix64 stream (Box-Muller).
float chatterboxGaussian(std::uint64_t& rngState);
// A phase in [-pi, pi) from one draw.
float chatterboxPhase(std::uint64_t& rngState);

// The multi-array output `name` of a prediction, or ChatterboxError(processingFailed) with
// `missingMessage`.
const platform::ml::MLMultiArray& chatterboxOutput(const platform::ml::MLFeatureProvider& outputs,
                                                   std::string_view name,
                                                   const std::string& missingMessage);
// Refuses an output that holds fewer than `minimum` values, with a message naming it, so that no
// later index reads past its end.
void requireValuesAtLeast(const platform::ml::MLMultiArray& array, std::string_view name,
                          std::size_t minimum);
// An output read flat, once requireValuesAtLeast let it pass.
std::vector<float> readFloatsAtLeast(const platform::ml::MLMultiArray& array, std::string_view name,
                                     std::size_t minimum);

// The flow decoder: the voice's prompt codes then `speechCodes` in `tokenSlots` slots, the
// prompt's mel frames, the speaker vector and Gaussian noise in the used frames. Returns the
// "mel" output, [1, 80, 2 x tokenSlots], checked for size.
std::vector<float> runChatterboxFlow(const platform::ml::MLModel& flow,
                                     const ChatterboxTables::Voice& voice,
                                     std::span<const int> speechCodes, int tokenSlots,
                                     std::uint64_t& rngState);

// The HiFT vocoder over the generated frames of the flow output (the prompt's frames dropped):
// `frameCount` frames of a `frames`-frame window, eight random phases and Gaussian noise.
// Returns 24 kHz samples cut to frameCount x 480, the first 480 silent and the next 480
// faded in.
std::vector<float> runChatterboxVocoder(const platform::ml::MLModel& vocoder,
                                        std::span<const float> flowMel, int promptTokens,
                                        int frameCount, int frames, std::uint64_t& rngState);

}  // namespace corvane
