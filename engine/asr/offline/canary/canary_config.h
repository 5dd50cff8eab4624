#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/models/engine_variants.h"
#include "platform/ml/ml_compute_units.h"

namespace corvane {

// Fixed values of the Canary 1B v2 recognizer.
namespace CanaryConfig {
inline constexpr int sampleRate = 16000;
inline constexpr int maxAudioSamples = 240000;
inline constexpr double overlapSeconds = 3.0;
inline constexpr int overlapSamples = 48000;
inline constexpr int featureBins = 128;
inline constexpr int maxFeatureFrames = 1501;
inline constexpr int encoderHiddenSize = 1024;
inline constexpr int encoderFrames = 188;
inline constexpr int maxDecodeLength = 128;
inline constexpr int vocabularySize = 16384;
inline constexpr int padTokenId = 2;
inline constexpr int eosTokenId = 3;
inline constexpr int startOfContextTokenId = 4;
inline constexpr std::array<std::int32_t, 10> defaultPrompt{16053, 7, 4, 16, 64, 64, 5, 9, 11, 13};
}  // namespace CanaryConfig

// The encoder and decoder files of a precision ("EncoderInt4", ...) and where they run.
std::string_view canaryEncoderName(CanaryPrecision precision);
std::string_view canaryDecoderName(CanaryPrecision precision);
platform::ml::MLComputeUnits canaryComputeUnits(CanaryPrecision precision);

}  // namespace corvane
