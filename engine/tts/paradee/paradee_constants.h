#pragma once

#include <cstdint>

// The Paradee engine's output rate, model shapes and limits.
namespace corvane::ParadeeConstants {

inline constexpr int sampleRate = 24000;
// Audio samples per duration frame: the noise and the audio are frames × this long.
inline constexpr std::int64_t samplesPerFrame = 600;
// The longest chunk the acoustic model renders, in frames.
inline constexpr std::int64_t maxFrames = 4000;
// The longest phoneme chunk in Unicode scalars; with the vocabulary's two framing zeros a chunk
// gives at most 512 ids.
inline constexpr int maxPhonemeLength = 510;
// Rows of the text model's "d" (the acoustic model's "en") and "asr_tok" ("asr").
inline constexpr std::int64_t prosodyChannels = 224;
inline constexpr std::int64_t textChannels = 512;
// The neutral speaking rate: predicted durations are used as they are.
inline constexpr float defaultSpeed = 1.0F;

}  // namespace corvane::ParadeeConstants
