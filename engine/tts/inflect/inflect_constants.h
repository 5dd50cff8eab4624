#pragma once

#include <array>
#include <cstdint>

#include "engine/tts/inflect/inflect_variant.h"

// The Inflect engine's fixed numbers.
namespace corvane::InflectConstants {

// Frame lengths of the synthesizer models, smallest first; the last is the most one chunk holds.
inline constexpr std::array<int, 8> frameBuckets{256, 384, 512, 640, 768, 896, 1024, 2048};
inline constexpr int maxFrames = 2048;
inline constexpr int sampleRate = 24000;
// Audio samples per latent frame.
inline constexpr int hopLength = 256;
// Symbol positions of the encoder's fixed input.
inline constexpr int encoderTokens = 512;
// Characters of phoneme text in one chunk.
inline constexpr int maxPhonemeChunkChars = 240;
inline constexpr float defaultNoiseScale = 0.667F;
inline constexpr float defaultSpeed = 1.0F;
// The fade at both ends of a chunk's audio: 120 samples at 24 kHz.
inline constexpr double edgeFadeMs = 5.0;

// Channels of the sampled latent.
constexpr int interChannels(InflectVariant variant) {
  return variant == InflectVariant::micro ? 192 : 128;
}

}  // namespace corvane::InflectConstants
