#pragma once

#include <string_view>

namespace corvane::PocketTtsConstants {

inline constexpr int sampleRate = 24000;
// 12.5 frames per second.
inline constexpr int samplesPerFrame = 1920;
inline constexpr int latentDim = 32;
inline constexpr int transformerDim = 1024;
// Published for callers; the engine counts tokens by the embedding table's rows.
inline constexpr int textVocabSize = 4001;
inline constexpr int conditioningDim = 1024;
inline constexpr int shortTextPadSpaces = 8;
inline constexpr int prefillChunkSize = 256;
inline constexpr float defaultTemperature = 0.7F;
// End of speech when the logit is greater than this.
inline constexpr float eosThreshold = -4.0F;
inline constexpr int shortTextFramesAfterEos = 3;
inline constexpr int longTextFramesAfterEos = 1;
inline constexpr int eosExtraFrames = 2;
inline constexpr int shortTextWordLimit = 5;
inline constexpr int maxChunkTokens = 50;
inline constexpr int kvCacheCapacity = 512;
inline constexpr int sessionTokensPerChunk = 512;
inline constexpr std::string_view defaultVoice = "alba";
// 10 s of voice prompt.
inline constexpr int maxVoiceFrames = 125;
inline constexpr std::string_view modelsDirectoryName = "Models";

// A key-value cache position holds 16 heads of 64 values.
inline constexpr int attentionHeads = 16;
inline constexpr int headDim = 64;

}  // namespace corvane::PocketTtsConstants
