#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/asr/vocabulary/bk_tree.h"
#include "engine/asr/vocabulary/ctc_keyword_spotter.h"
#include "engine/asr/vocabulary/ctc_tokenizer.h"
#include "engine/asr/vocabulary/custom_vocabulary.h"
#include "engine/foundation/app_logger.h"

namespace corvane {

struct TokenTiming;

// Corrects a finished transcript against a custom vocabulary: candidate spans that look like a
// term are scored against the CTC log-probabilities of the same audio, and a span is replaced
// when the boosted term wins.
class VocabularyRescorer {
 public:
  // A half-open range of indices.
  struct IndexRange {
    int lower = 0;
    int upper = 0;

    bool operator==(const IndexRange&) const = default;
  };

  struct Config {
    bool useAdaptiveThresholds = true;
    int referenceTokenCount = 3;
    int shortTermCbwTaperPivot = 1;
    float shortTermCbwTaperExponent = 2.0f;
    float spotterRescueMinSimilarity = 0.0f;
    float spotterRescueMultiWordMinSimilarity = 0.0f;
    bool spotterRescueEnabled = true;

    // Read from the environment once per process, then copied.
    static Config fromEnvironment();

    bool operator==(const Config&) const = default;
  };

  enum class CandidateOrigin {
    wordCentric,
    termCentricSingleWord,
    termCentricMultiWord,
    spotterRescue
  };
  enum class LegacyApplicationOutcome {
    applied,
    rejectedByComparison,
    unavailableEvidence,
    supersededByOverlap
  };

  struct WordTiming {
    std::string word;
    double startTime = 0;
    double endTime = 0;
    std::optional<IndexRange> tokenRange;

    bool operator==(const WordTiming&) const = default;
  };

  struct CTCMatchCandidate {
    CandidateOrigin origin = CandidateOrigin::termCentricSingleWord;
    std::string originalPhrase;
    std::string vocabTerm;
    std::optional<std::string> matchedAlias;
    std::vector<int> vocabTokens;
    float similarity = 0;
    int spanLength = 0;
    std::vector<int> spanIndices;
    std::optional<IndexRange> tokenRange;
    double spanStartTime = 0;
    double spanEndTime = 0;
  };

  struct CTCMatchResult {
    bool shouldReplace = false;
    bool comparisonWasPerformed = false;
    float originalScore = 0;
    float boostedVocabScore = 0;
    std::optional<float> rawVocabularyCTCScore;
    std::optional<float> rawOriginalCTCScore;
    std::optional<float> effectiveBoost;
    std::string replacement;
    std::string reason;
  };

  struct RescoringResult {
    std::string originalWord;
    float originalScore = 0;
    std::optional<std::string> replacementWord;
    std::optional<float> replacementScore;
    bool shouldReplace = false;
    std::string reason;
  };

  struct RescoreOutput {
    std::string text;
    std::vector<RescoringResult> replacements;
    bool wasModified = false;
    std::vector<std::string> detectedTerms;
  };

  struct NormalizedForm {
    std::string normalized;
    int wordCount = 0;
    std::optional<std::string> matchedAlias;

    bool operator==(const NormalizedForm&) const = default;
  };

  struct PendingReplacement {
    std::optional<int> candidateID;
    CTCMatchCandidate candidate;
    CTCMatchResult result;
    float similarity = 0;
  };

  struct CandidateEvidence {
    int candidateID = 0;
    CandidateOrigin origin = CandidateOrigin::termCentricSingleWord;
    std::string basePhrase;
    std::string canonicalTerm;
    std::optional<std::string> matchedAlias;
    float similarity = 0;
    std::optional<float> rawVocabularyCTCScore;
    std::optional<float> rawOriginalCTCScore;
    std::optional<float> effectiveBoost;
    IndexRange wordRange;
    std::optional<IndexRange> tokenRange;
    std::optional<IndexRange> baseTextUTF8Range;
    std::optional<double> startTime;
    std::optional<double> endTime;
    bool comparisonPassed = false;
    LegacyApplicationOutcome legacyOutcome = LegacyApplicationOutcome::unavailableEvidence;
    std::string reason;

    bool operator==(const CandidateEvidence&) const = default;
  };

  struct CandidateEvidenceOutput {
    std::string baseText;
    std::vector<std::string> baseWords;
    std::vector<CandidateEvidence> candidates;

    bool operator==(const CandidateEvidenceOutput&) const = default;
  };

  // Collection is off while `baseText` is absent.
  struct EvidenceCollector {
    std::optional<std::string> baseText;
    std::vector<std::string> baseWords;
    std::vector<std::optional<IndexRange>> wordUTF8Ranges;
    std::vector<CandidateEvidence> candidates;
  };

  struct CandidateMatch {
    CustomVocabularyTerm term;
    float similarity = 0;
    int spanLength = 0;
  };

  VocabularyRescorer(CtcKeywordSpotter spotter, CustomVocabularyContext vocabulary,
                     std::optional<CtcTokenizer> ctcTokenizer, Config config);

  // Loads the tokenizer of `modelFolder` (the default CTC folder when none is given).
  static VocabularyRescorer create(CtcKeywordSpotter spotter, CustomVocabularyContext vocabulary,
                                   Config config,
                                   const std::optional<std::filesystem::path>& modelFolder);

  const CtcKeywordSpotter& spotter() const { return spotter_; }
  const CustomVocabularyContext& vocabulary() const { return vocabulary_; }
  const std::optional<CtcTokenizer>& ctcTokenizer() const { return ctcTokenizer_; }
  const Config& config() const { return config_; }
  bool debugMode() const { return debugMode_; }
  void setDebugMode(bool on) { debugMode_ = on; }
  bool useBKTree() const { return useBKTree_; }
  const std::optional<BKTree>& bkTree() const { return bkTree_; }
  int bkTreeMaxDistance() const { return bkTreeMaxDistance_; }
  // Switches the word-centric lookup to a tree over the vocabulary.
  void useTree(int maxDistance);

  // The words of a transcript, from its token timings.
  static std::vector<WordTiming> buildWordTimings(std::span<const TokenTiming> tokenTimings);
  static bool hasWordBoundaryPrefix(std::string_view token);
  static std::string stripWordBoundaryPrefix(std::string_view token);
  static std::optional<IndexRange> spanTokenRange(std::span<const int> spanIndices,
                                                  std::span<const WordTiming> words);

  // Text tools shared by the passes.
  static std::string normalizeForMatching(std::string_view text);
  static std::vector<NormalizedForm> normalizedForms(std::string_view text,
                                                     std::span<const std::string> aliases);
  std::vector<NormalizedForm> termNormalizedForms(const CustomVocabularyTerm& term) const;
  std::set<std::string> vocabularyNormalizedForms() const;
  static float stringSimilarity(std::string_view a, std::string_view b);
  static std::vector<std::optional<IndexRange>> alignWordsToText(
      std::string_view text, std::span<const std::string> words);
  static std::optional<std::string> utf8Substring(std::string_view text, int from, int to);

  // The CTC comparison of a candidate and its guards.
  CTCMatchResult compareCtcScores(const CTCMatchCandidate& candidate,
                                  const CtcKeywordSpotter::LogProbRows& logProbs,
                                  double frameDuration, float cbw, double margin) const;
  float effectiveBoost(int tokenCount, float cbw) const;
  float lengthRatioThreshold(std::string_view word, std::string_view termText, float similarity,
                             float threshold) const;
  static std::string stopwordThresholdLine(std::span<const std::string> spanWords, float threshold);
  static std::string evidenceReason(std::string_view reason, bool performed, bool passed);
  static std::string applyLeadingCapitalization(std::string_view originalWord,
                                                std::string_view term);
  static const std::set<std::string, std::less<>>& spanStopwords();
  static const std::set<std::string, std::less<>>& singleWordStopwords();

  // Corrects a transcript: builds the word list and runs one candidate pass.
  RescoreOutput rescore(std::string_view transcript, std::span<const TokenTiming> tokenTimings,
                        const CtcKeywordSpotter::LogProbRows& logProbs, double frameDuration,
                        float cbw, double margin, float minSimilarity) const;
  // The same pass, returning a record of every compared candidate instead of text.
  CandidateEvidenceOutput collectCandidateEvidence(std::string_view transcript,
                                                   std::span<const TokenTiming> tokenTimings,
                                                   const CtcKeywordSpotter::LogProbRows& logProbs,
                                                   double frameDuration, float cbw, double margin,
                                                   float minSimilarity) const;

  // Writes the winners that overlap no better one into the words and rebuilds the text; the
  // transcript itself when nothing was replaced. A replacement over no words (or words the list
  // does not have) changes nothing and does not count as applied.
  RescoreOutput applyReplacements(std::string_view transcript, std::span<const WordTiming> words,
                                  std::vector<PendingReplacement> pending,
                                  EvidenceCollector& collector) const;
  static bool replacementOrder(const PendingReplacement& a, const PendingReplacement& b);
  static std::vector<PendingReplacement> selectNonOverlapping(
      std::vector<PendingReplacement> pending, const std::set<int>& used);
  static std::optional<int> recordEvidence(const CTCMatchCandidate& candidate,
                                           const CTCMatchResult& result,
                                           EvidenceCollector& collector);
  // The words a detection covers in time, or the nearest one within `largestGap` of its middle.
  std::vector<int> wordsOverlappingDetection(std::span<const WordTiming> words, double start,
                                             double end, double largestGap) const;
  static std::optional<std::pair<int, double>> nearestWord(std::span<const WordTiming> words,
                                                           double time);

  // Ranked vocabulary terms that a word, a compound or a phrase starting at it may stand for.
  std::vector<CandidateMatch> findBKTreeCandidates(std::string_view word,
                                                   std::span<const std::string> followingWords,
                                                   std::optional<float> searchThreshold,
                                                   float minSimilarity) const;

 private:
  void debugLine(const std::string& line) const;

  struct PassInput {
    std::string_view transcript;
    const std::vector<WordTiming>& words;
    const CtcKeywordSpotter::LogProbRows& logProbs;
    double frameDuration;
    float cbw;
    double margin;
    float minSimilarity;
  };
  RescoreOutput runPass(const PassInput& input, EvidenceCollector& collector) const;
  RescoreOutput rescoreWordCentric(const PassInput& input, EvidenceCollector& collector) const;
  RescoreOutput rescoreTermCentric(const PassInput& input, EvidenceCollector& collector) const;
  // The lines that open a pass in debug mode; the word-centric one also names its lookup.
  void passHeaderLines(std::string_view pass, const PassInput& input, bool namesLookup) const;
  void spotterRescue(const PassInput& input, const std::set<std::string>& vocabularyForms,
                     std::vector<PendingReplacement>& pending, EvidenceCollector& collector) const;
  // Compares a candidate, records it and queues it when the term won; true when queued.
  bool compareAndQueue(const CTCMatchCandidate& candidate, const PassInput& input,
                       std::vector<PendingReplacement>& pending,
                       EvidenceCollector& collector) const;

  AppLogger logger_{"VocabularyRescorer"};
  CtcKeywordSpotter spotter_;
  CustomVocabularyContext vocabulary_;
  std::optional<CtcTokenizer> ctcTokenizer_;
  bool debugMode_ = false;
  bool useBKTree_ = false;
  std::optional<BKTree> bkTree_;
  int bkTreeMaxDistance_ = 3;
  Config config_;
};

std::string_view rawValue(VocabularyRescorer::CandidateOrigin origin);
std::optional<VocabularyRescorer::CandidateOrigin> candidateOriginFromRawValue(
    std::string_view text);
std::string_view rawValue(VocabularyRescorer::LegacyApplicationOutcome outcome);
std::optional<VocabularyRescorer::LegacyApplicationOutcome> legacyApplicationOutcomeFromRawValue(
    std::string_view text);

}  // namespace corvane
