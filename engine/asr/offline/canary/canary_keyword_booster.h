#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/asr/vocabulary/ctc_keyword_spotter.h"
#include "engine/asr/vocabulary/ctc_tokenizer.h"
#include "engine/asr/vocabulary/custom_vocabulary.h"

namespace corvane {

// Corrects a finished transcript towards custom terms that the CTC keyword spotter hears in the
// same audio: a detected term the text lacks replaces the most similar run of words, or, where
// no run is close, may be inserted where its time falls in the text.
class CanaryKeywordBooster {
 public:
  struct Result {
    std::string text;
    // The lower-cased texts of the terms detected at or above minScore, sorted.
    std::vector<std::string> detected;
    // The terms written into the text, as the terms spell them, in the order written.
    std::vector<std::string> applied;

    friend bool operator==(const Result&, const Result&) = default;
  };

  // One term's best detection.
  struct Candidate {
    CustomVocabularyTerm term;
    float score = 0;
    double startTime = 0;
  };

  CanaryKeywordBooster(CtcKeywordSpotter spotter, CtcTokenizer tokenizer, float minScore,
                       float minSimilarity, float maxSimilarity, bool insertOnMiss,
                       float insertScoreFloor);

  // The CTC models (fetched when missing) and tokenizer of the default models folder, and a
  // window counted as already right from a similarity of 0.97. Their errors pass through.
  static CanaryKeywordBooster load(float minScore, float minSimilarity, bool insertOnMiss,
                                   float insertScoreFloor);

  // Spots the vocabulary's terms in 16 kHz `samples` and edits `text`. Spotting errors pass
  // through. Without a detection the text comes back as it was; otherwise its words are joined
  // by single spaces.
  Result apply(std::string_view text, std::span<const float> samples,
               const CustomVocabularyContext& vocabulary) const;
  // The edit of `text` for the spotter's detections over `sampleCount` samples.
  Result applyDetections(std::string_view text, std::size_t sampleCount,
                         std::span<const CtcKeywordSpotter::KeywordDetection> detections) const;

  // Every term spelled in the CTC model's pieces (a leading word boundary included) unless it
  // already is.
  CustomVocabularyContext prepareVocabulary(const CustomVocabularyContext& vocabulary) const;
  // Lower case without punctuation; symbols stay.
  static std::string normalizeForMatch(std::string_view text);
  // Longer terms first, then higher scores.
  static bool candidateOrder(const Candidate& a, const Candidate& b);

 private:
  CtcKeywordSpotter spotter_;
  CtcTokenizer tokenizer_;
  float minScore_;
  float minSimilarity_;
  float maxSimilarity_;
  bool insertOnMiss_;
  float insertScoreFloor_;
};

}  // namespace corvane
