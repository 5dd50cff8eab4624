#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/ml/ml_compute_units.h"

namespace corvane {

// Fixed values of the SenseVoice Small recognizer.
namespace SenseVoiceConfig {
inline constexpr int sampleRate = 16000;
inline constexpr int featureDimension = 560;
inline constexpr std::array<int, 5> frameBuckets{128, 256, 512, 1024, 1800};
inline constexpr int maxFrames = 1800;
// The encoder writes its language, emotion, event and normalization frames before the speech.
inline constexpr int encoderPrefixFrames = 4;
inline constexpr int blankId = 0;
inline constexpr std::int32_t defaultLanguage = 0;
inline constexpr std::int32_t defaultTextNorm = 15;
inline constexpr float waveformScale = 32768.0f;

// The encoder input length for `frames` feature frames: the first bucket that holds them, the
// largest when none does.
constexpr int bucket(int frames) {
  for (const int length : frameBuckets) {
    if (length >= frames) return length;
  }
  return frameBuckets.back();
}
}  // namespace SenseVoiceConfig

enum class SenseVoiceEncoderPrecision { fp16, int8, fp32 };
std::string_view rawValue(SenseVoiceEncoderPrecision precision);
std::optional<SenseVoiceEncoderPrecision> senseVoiceEncoderPrecisionFromRawValue(
    std::string_view text);
// "SenseVoiceSmall", "SenseVoiceSmall_int8" or "SenseVoiceSmall_fp32".
std::string_view senseVoiceEncoderName(SenseVoiceEncoderPrecision precision);
platform::ml::MLComputeUnits senseVoiceEncoderComputeUnits(SenseVoiceEncoderPrecision precision);

}  // namespace corvane
