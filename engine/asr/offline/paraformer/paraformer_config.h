#pragma once

#include <array>

namespace corvane {

// Fixed values of the Paraformer recognizer that its integrate-and-fire and timing code read.
namespace ParaformerConfig {
inline constexpr int sampleRate = 16000;
inline constexpr int featureDimension = 560;
inline constexpr int encoderHiddenSize = 512;
inline constexpr int maxFrames = 512;
inline constexpr int maxTokens = 128;
inline constexpr int blankId = 0;
inline constexpr int sosId = 1;
inline constexpr int eosId = 2;
inline constexpr float cifThreshold = 1.0f;
inline constexpr float tailThreshold = 0.45f;
inline constexpr float waveformScale = 32768.0f;
inline constexpr std::array<int, 5> frameBuckets{128, 256, 512, 1024, 1800};
}  // namespace ParaformerConfig

}  // namespace corvane
