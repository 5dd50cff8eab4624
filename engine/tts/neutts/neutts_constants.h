#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The NeuTTS-2E engine's fixed values: audio format, model geometry, sampling defaults and the
// speaker and emotion catalogues. The catalogues' order is the order of error messages and of
// the speaker-file fetches.
namespace corvane::NeuTtsConstants {

inline constexpr int sampleRate = 24000;
// Audio samples per codec code: 50 codes a second.
inline constexpr int hopLength = 480;
// Speech code c is the token "<|speech_0|>" + c.
inline constexpr int codebookSize = 65536;
// The prefill window, and so the longest prompt.
inline constexpr int prefillLength = 768;
// Context positions of the stateful decode model; feeding stops before position 2047.
inline constexpr int maxContext = 2048;
inline constexpr int maxCodecCodes = 2000;
inline constexpr float temperature = 1.0F;
inline constexpr int topK = 50;
// The end token is kept out of the draw until this many tokens have been generated.
inline constexpr int minNewTokens = 50;
inline constexpr std::string_view defaultSpeaker = "emily";
inline constexpr std::string_view defaultEmotion = "neutral";
inline constexpr int layerCount = 28;
inline constexpr int kvHeads = 4;
inline constexpr int headDim = 128;
// Values of one layer's key or value cache tensor.
inline constexpr std::int64_t layerCacheValues = std::int64_t{kvHeads} * maxContext * headDim;

inline constexpr std::array<std::string_view, 4> speakers = {"emily", "paul", "sophie", "steven"};
inline constexpr std::array<std::string_view, 7> emotions = {
    "angry", "disgusted", "fearful", "happy", "neutral", "sad", "surprised"};

}  // namespace corvane::NeuTtsConstants
