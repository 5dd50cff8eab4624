#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace corvane {

// Fixed values of the Paraformer recognizer.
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

// The encoder input length for `frames` feature frames: the first bucket that holds them, the
// largest when none does.
constexpr int bucket(int frames) {
  for (const int length : frameBuckets) {
    if (length >= frames) return length;
  }
  return frameBuckets.back();
}
}  // namespace ParaformerConfig

// Weight precision of the Paraformer encoder and decoder; the preprocessor and the CIF-alphas
// model are the same for both.
enum class ParaformerPrecision { fp16, int8 };
std::string_view rawValue(ParaformerPrecision precision);
std::optional<ParaformerPrecision> paraformerPrecisionFromRawValue(std::string_view text);
std::string_view paraformerEncoderName(ParaformerPrecision precision);
std::string_view paraformerDecoderName(ParaformerPrecision precision);

}  // namespace corvane
