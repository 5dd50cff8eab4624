#pragma once

#include <set>
#include <string>
#include <string_view>

namespace corvane::ChatterboxConstants {

inline constexpr int sampleRate = 24000;
inline constexpr int samplesPerMelFrame = 480;
inline constexpr int prefillLength = 256;
inline constexpr int maxContextLength = 1024;
inline constexpr int hiddenSize = 1024;
inline constexpr int layerCount = 30;
inline constexpr int headCount = 16;
inline constexpr int headDim = 64;
// The synthesizer takes the real length from the loaded voice; this is the default voice's.
inline constexpr int conditioningLength = 34;
inline constexpr int textVocabSize = 2454;
inline constexpr int startTextToken = 255;
inline constexpr int stopTextToken = 0;
inline constexpr int startSpeechToken = 6561;
inline constexpr int stopSpeechToken = 6562;
inline constexpr int speechCodebookSize = 6561;
inline constexpr int speechVocabSize = 8194;
inline constexpr int flowTokenCount = 500;
inline constexpr int vocoderFrameCount = 1000;
inline constexpr int sourceChannels = 9;
inline constexpr float defaultCfgWeight = 0.5F;
inline constexpr float defaultTemperature = 0.8F;
inline constexpr float defaultRepetitionPenalty = 2.0F;
inline constexpr float defaultMinP = 0.05F;
inline constexpr float defaultTopP = 1.0F;
inline constexpr int maxNewTokens = 1000;
inline constexpr std::string_view defaultLanguage = "en";
inline constexpr std::string_view defaultVoice = "default";

// The languages the text front end handles: the only list the engine consults.
const std::set<std::string>& supportedLanguages();
// Published beside it for callers; the engine refuses these like any other unlisted code.
const std::set<std::string>& unsupportedLanguages();

}  // namespace corvane::ChatterboxConstants
