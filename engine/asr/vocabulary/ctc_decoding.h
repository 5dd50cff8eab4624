#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/asr/vocabulary/ctc_vocabulary.h"

namespace platform::ml {
class MLMultiArray;
}

namespace corvane {

class ARPALanguageModel;

// One hypothesis of the prefix beam search.
struct CtcBeam {
  std::vector<int> prefix;
  float pBlank = 0;
  float pNonBlank = 0;
  float lmScore = 0;
  std::vector<std::string> wordPieces;
  std::optional<std::string> prevWord;

  float totalLogProb() const { return logAddExp(pBlank, pNonBlank); }
  float score() const { return totalLogProb() + lmScore; }
  std::optional<int> lastToken() const {
    return prefix.empty() ? std::nullopt : std::optional<int>(prefix.back());
  }

  static float logAddExp(float a, float b);
};

// The settings of the beam search; the caller always gives every one.
struct CtcBeamSearchSettings {
  const ARPALanguageModel* lm = nullptr;
  int beamWidth = 0;
  int blankId = 0;
  float lmWeight = 0;
  float wordBonus = 0;
  int candidatesPerFrame = 0;
};

// The pieces joined, word-boundary markers as spaces, horizontal space trimmed; unknown ids
// skipped.
std::string tokenIdsToText(std::span<const int> ids, const CtcVocabulary& vocabulary);

std::string ctcGreedyDecode(const std::vector<std::vector<float>>& rows,
                            const CtcVocabulary& vocabulary, int blankId);
// `logProbs` is float32 [1, frames, vocabulary size]; any other rank or type gives empty text.
std::string ctcGreedyDecode(const platform::ml::MLMultiArray& logProbs,
                            const CtcVocabulary& vocabulary, int blankId);

// Rows shorter than the first, or negative widths, give empty text.
std::string ctcPrefixBeamSearch(const std::vector<std::vector<float>>& rows,
                                const CtcVocabulary& vocabulary,
                                const CtcBeamSearchSettings& settings);
std::string ctcPrefixBeamSearch(const platform::ml::MLMultiArray& logProbs,
                                const CtcVocabulary& vocabulary,
                                const CtcBeamSearchSettings& settings);

}  // namespace corvane
