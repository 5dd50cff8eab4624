#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace corvane {

// Fixed values of the Cohere Transcribe recognizer: audio limits, model dimensions, the front
// end's published constants, special ids and the languages with their decoder prompts.
namespace CohereAsrConfig {

inline constexpr int sampleRate = 16000;
inline constexpr float maxAudioSeconds = 35.0f;
inline constexpr int maxAudioSamples = 560000;
inline constexpr float overlapSeconds = 5.0f;
inline constexpr float strideSeconds = maxAudioSeconds - overlapSeconds;
inline constexpr int vocabSize = 16384;
inline constexpr int encoderHiddenSize = 1280;
inline constexpr int decoderHiddenSize = 1024;
inline constexpr int encoderLayers = 48;
inline constexpr int decoderLayers = 8;
inline constexpr int decoderHeads = 8;
inline constexpr int headDim = 128;
inline constexpr int maxSequenceLength = 108;

namespace MelSpec {
inline constexpr int nMels = 128;
inline constexpr int nFFT = 512;
inline constexpr int hopLength = 160;
inline constexpr int featureSize = 128;
inline constexpr float fMin = 0.0f;
inline constexpr float fMax = 8000.0f;
inline constexpr float preemph = 0.97f;
}  // namespace MelSpec

namespace SpecialTokens {
inline constexpr int unknown = 0;
inline constexpr int noSpeech = 1;
inline constexpr int padding = 2;
inline constexpr int endOfSequence = 3;
inline constexpr int startOfContext = 4;
inline constexpr int startOfTranscript = 7;
inline constexpr int emotionUndefined = 16;
inline constexpr int punctuation = 5;
inline constexpr int noInverseNormalization = 9;
inline constexpr int noTimestamps = 11;
inline constexpr int noDiarization = 13;
inline constexpr int startOfPrompt = 13764;
// Ids below this are control ids that never reach the text.
inline constexpr int firstTextId = 5;
}  // namespace SpecialTokens

enum class Language {
  english,
  french,
  german,
  spanish,
  italian,
  portuguese,
  dutch,
  polish,
  greek,
  arabic,
  japanese,
  chinese,
  vietnamese,
  korean
};

inline constexpr std::array<Language, 14> allLanguages{
    Language::english,    Language::french,     Language::german,   Language::spanish,
    Language::italian,    Language::portuguese, Language::dutch,    Language::polish,
    Language::greek,      Language::arabic,     Language::japanese, Language::chinese,
    Language::vietnamese, Language::korean};

std::string_view rawValue(Language language);
std::string_view displayName(Language language);
int tokenId(Language language);
// The language whose code is exactly `code` (case-sensitive); none otherwise.
std::optional<Language> languageFromRawValue(std::string_view code);
// The ids every decode is forced through first; the language tag appears twice.
std::vector<int> decoderPrompt(Language language);

}  // namespace CohereAsrConfig
}  // namespace corvane
