#pragma once

#include <array>
#include <string_view>

namespace corvane::Supertonic3Constants {

// The language codes the models read, in the order the unsupported-language message lists them.
inline constexpr std::array<std::string_view, 32> supportedLanguages{
    "en", "ko", "ja", "ar", "bg", "cs", "da", "de", "el", "es", "et", "fi", "fr", "hi", "hr", "hu",
    "id", "it", "lt", "lv", "nl", "pl", "pt", "ro", "ru", "sk", "sl", "sv", "tr", "uk", "vi", "na"};
// Every id row and mask row has this many positions.
inline constexpr int maxTextLength = 128;
// Korean and Japanese pack more sound into a character, so their chunks are shorter.
inline constexpr std::array<std::string_view, 2> shortChunkLanguages{"ko", "ja"};
inline constexpr int shortChunkLength = 57;
inline constexpr int maxChunkLength = 70;
inline constexpr int sampleRate = 44100;
inline constexpr int baseChunkSize = 512;
inline constexpr int chunkCompressFactor = 6;
inline constexpr int latentDim = 24;
inline constexpr int styleTtlTokens = 50;
inline constexpr int styleTtlDim = 256;
inline constexpr int styleDpTokens = 8;
inline constexpr int styleDpDim = 16;
inline constexpr float minimumSpeed = 0.05F;
// Shipped with the model's published settings; nothing here reads them.
inline constexpr int textEmbeddingDim = 256;
inline constexpr int defaultSteps = 8;
inline constexpr float defaultSpeed = 1.05F;

bool isSupportedLanguage(std::string_view code);
bool isShortChunkLanguage(std::string_view code);

}  // namespace corvane::Supertonic3Constants
