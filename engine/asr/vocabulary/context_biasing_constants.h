#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvane::ContextBiasingConstants {

inline constexpr float defaultSpotterMinScore = -15.0f;
inline constexpr float defaultMinCtcScore = -12.0f;
inline constexpr float defaultAlpha = 0.5f;
inline constexpr float defaultMinSimilarity = 0.52f;
inline constexpr float defaultMinCombinedConfidence = 0.54f;
inline constexpr int defaultMinTermLength = 3;
inline constexpr float shortWordLengthRatio = 0.75f;
inline constexpr int shortWordMaxCharacters = 4;
inline constexpr float shortWordMinSimilarity = 0.8f;
inline constexpr float stopwordMinSimilarity = 0.85f;
inline constexpr int smallVocabularyMaxTerms = 10;
inline constexpr int mediumVocabularyMaxTerms = 100;

// The string-similarity floor of candidate matching and the context-biasing weight added to a
// term's CTC score, both chosen by the size of the vocabulary.
struct VocabSizeConfig {
  float minSimilarity = 0;
  float cbw = 0;

  bool operator==(const VocabSizeConfig&) const = default;
};

VocabSizeConfig vocabSizeConfig(int termCount);

// Readers of the process environment at the moment of the call; a value that does not convert
// counts as unset.
std::optional<std::int64_t> environmentInt(const std::string& name);
std::optional<float> environmentFloat(const std::string& name);
std::optional<bool> environmentBool(const std::string& name);

// The rescorer's tuning variables, read afresh at every call.
std::int64_t cbwTaperPivot();
float cbwTaperExponent();
float spotterMinSimilarity();
float spotterMinSimilarityMultiWord();
bool spotterRescueEnabled();

}  // namespace corvane::ContextBiasingConstants
