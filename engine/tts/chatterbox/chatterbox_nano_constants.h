#pragma once

#include <string_view>

namespace corvane::ChatterboxNanoConstants {

inline constexpr int sampleRate = 24000;
inline constexpr int samplesPerMelFrame = 480;
inline constexpr int prefillLength = 512;
inline constexpr int maxContextLength = 1536;
inline constexpr int hiddenSize = 768;
inline constexpr int layerCount = 12;
inline constexpr int headCount = 12;
inline constexpr int headDim = 64;
inline constexpr int textVocabSize = 50276;
inline constexpr int startSpeechToken = 6561;
inline constexpr int stopSpeechToken = 6562;
inline constexpr int speechCodebookSize = 6561;
inline constexpr int speechVocabSize = 6563;
inline constexpr int silenceToken = 4299;
inline constexpr int silenceTokenCount = 3;
inline constexpr int flowTokenCount = 500;
inline constexpr int vocoderFrameCount = 1000;
inline constexpr int sourceChannels = 9;
inline constexpr float defaultTemperature = 0.8F;
inline constexpr int defaultTopK = 1000;
inline constexpr float defaultTopP = 0.95F;
inline constexpr float defaultRepetitionPenalty = 1.2F;
inline constexpr int maxNewTokens = 1000;
inline constexpr std::string_view defaultVoice = "default";

}  // namespace corvane::ChatterboxNanoConstants
