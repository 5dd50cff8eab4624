#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/asr/vocabulary/context_biasing_constants.h"
#include "engine/asr/vocabulary/vocabulary_rescorer.h"
#include "platform/text/characters.h"
#include "platform/text/number_text.h"
#include "platform/text/text_case.h"

namespace corvane {
namespace {

using CTCMatchResult = VocabularyRescorer::CTCMatchResult;

std::string twoDecimals(double value) { return platform::text::fixedPointText(value, 2); }

std::optional<float> finiteOrNone(float value) {
  return std::isfinite(value) ? std::optional<float>(value) : std::nullopt;
}

CTCMatchResult noComparison(const VocabularyRescorer::CTCMatchCandidate& candidate, float termScore,
                            std::string reason) {
  return CTCMatchResult{false,
                        false,
                        -std::numeric_limits<float>::infinity(),
                        termScore,
                        finiteOrNone(termScore),
                        std::nullopt,
                        std::nullopt,
                        candidate.vocabTerm,
                        std::move(reason)};
}

std::set<std::string, std::less<>> wordSet(std::initializer_list<const char*> words) {
  std::set<std::string, std::less<>> set;
  for (const char* word : words) set.emplace(word);
  return set;
}

std::vector<std::string> piecesBetweenSpaces(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t space = text.find(' ', start);
    const std::size_t stop = space == std::string_view::npos ? text.size() : space;
    if (stop > start) pieces.emplace_back(text.substr(start, stop - start));
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  return pieces;
}

}  // namespace

const std::set<std::string, std::less<>>& VocabularyRescorer::spanStopwords() {
  static const auto words = wordSet(
      {"a",    "an",    "the",   "some",   "any",     "no",    "every", "each", "all",   "and",
       "or",   "but",   "so",    "if",     "then",    "than",  "as",    "in",   "on",    "at",
       "to",   "for",   "of",    "with",   "by",      "from",  "up",    "down", "out",   "about",
       "into", "over",  "after", "before", "between", "under", "is",    "are",  "was",   "were",
       "be",   "been",  "being", "am",     "have",    "has",   "had",   "do",   "does",  "did",
       "will", "would", "can",   "could",  "i",       "you",   "he",    "she",  "it",    "we",
       "they", "me",    "him",   "her",    "us",      "them",  "my",    "your", "his",   "its",
       "our",  "their", "this",  "that",   "these",   "those", "who",   "what", "which", "where",
       "when", "how",   "why"});
  return words;
}

const std::set<std::string, std::less<>>& VocabularyRescorer::singleWordStopwords() {
  static const auto words = [] {
    auto set = spanStopwords();
    for (const char* word :
         {"go",   "goes", "went", "come", "comes", "came", "get",   "got",   "take",  "took",
          "make", "made", "say",  "said", "see",   "saw",  "know",  "knew",  "think", "thought",
          "just", "also", "only", "even", "still", "now",  "here",  "there", "very",  "well",
          "back", "way",  "own",  "new",  "old",   "good", "great", "first", "last"}) {
      set.emplace(word);
    }
    return set;
  }();
  return words;
}

float VocabularyRescorer::effectiveBoost(int tokenCount, float cbw) const {
  if (!config_.useAdaptiveThresholds) return cbw;
  const int pivot = config_.shortTermCbwTaperPivot;
  if (pivot >= 2 && tokenCount < pivot) {
    return cbw * std::pow(static_cast<float>(std::max(tokenCount, 1)) / static_cast<float>(pivot),
                          config_.shortTermCbwTaperExponent);
  }
  const int reference = config_.referenceTokenCount;
  if (tokenCount <= reference) return cbw;
  return cbw *
         (1.0f + 0.3f * std::log2(static_cast<float>(tokenCount) / static_cast<float>(reference)));
}

std::string VocabularyRescorer::applyLeadingCapitalization(std::string_view originalWord,
                                                           std::string_view term) {
  if (originalWord.empty() || term.empty()) return std::string(term);
  const std::vector<std::string_view> wordCharacters = platform::text::graphemes(originalWord);
  const std::vector<std::string_view> termCharacters = platform::text::graphemes(term);
  const std::string_view first = termCharacters.front();
  const bool wordStartsUpper = platform::text::isUppercase(wordCharacters.front());
  const bool termStartsLower = platform::text::isCased(first) &&
                               !platform::text::isUppercase(first) &&
                               platform::text::uppercased(first) != first;
  if (!wordStartsUpper || !termStartsLower) return std::string(term);
  return platform::text::uppercased(first) + std::string(term.substr(first.size()));
}

float VocabularyRescorer::lengthRatioThreshold(std::string_view word, std::string_view termText,
                                               float similarity, float threshold) const {
  const std::size_t wordLength = platform::text::characterCount(word);
  const std::size_t termLength = platform::text::characterCount(termText);
  const float ratio = static_cast<float>(wordLength) / static_cast<float>(termLength);
  if (!(ratio < ContextBiasingConstants::shortWordLengthRatio) ||
      wordLength > static_cast<std::size_t>(ContextBiasingConstants::shortWordMaxCharacters)) {
    return threshold;
  }
  const float raised = std::max(ContextBiasingConstants::shortWordMinSimilarity, threshold);
  if (similarity >= threshold) {
    debugLine("    [LENGTH] '" + std::string(word) + "' too short (ratio=" + twoDecimals(ratio) +
              "), raising threshold to " + twoDecimals(raised));
  }
  return raised;
}

std::string VocabularyRescorer::stopwordThresholdLine(std::span<const std::string> spanWords,
                                                      float threshold) {
  std::string joined;
  for (const std::string& word : spanWords) joined += (joined.empty() ? "" : " ") + word;
  return "    [STOPWORD] span '" + joined + "' contains stopword, raising threshold to " +
         twoDecimals(threshold);
}

std::string VocabularyRescorer::evidenceReason(std::string_view reason, bool performed,
                                               bool passed) {
  if (reason.find(" > ") != std::string_view::npos ||
      reason.find(" <= ") != std::string_view::npos) {
    return std::string(reason);
  }
  if (!performed) return "CTC comparison unavailable: required finite score evidence was missing";
  return std::string("CTC comparison ") + (passed ? "passed" : "rejected") +
         ": one or more finite diagnostic scores were unavailable";
}

VocabularyRescorer::CTCMatchResult VocabularyRescorer::compareCtcScores(
    const CTCMatchCandidate& candidate, const CtcKeywordSpotter::LogProbRows& logProbs,
    double frameDuration, float cbw, double margin) const {
  // The window needs a positive frame duration and finite times.
  if (!(frameDuration > 0) || !std::isfinite(frameDuration) || !std::isfinite(margin) ||
      !std::isfinite(candidate.spanStartTime) || !std::isfinite(candidate.spanEndTime)) {
    return noComparison(candidate, -std::numeric_limits<float>::infinity(),
                        "No frame window for the span");
  }
  const auto frames = [&](double seconds) {
    const double value = std::trunc(seconds / frameDuration);
    return static_cast<long long>(std::clamp(value, -1e15, 1e15));
  };
  const long long marginFrames = frames(margin);
  const long long frameCount = static_cast<long long>(logProbs.size());
  const int windowStart =
      static_cast<int>(std::clamp(frames(candidate.spanStartTime) - marginFrames, 0LL, frameCount));
  const int windowEnd =
      static_cast<int>(std::clamp(frames(candidate.spanEndTime) + marginFrames, -1LL, frameCount));
  const auto score = [&](std::span<const int> ids) {
    return spotter_.scoreTermInWindow(logProbs, ids, windowStart, windowEnd).score;
  };

  float termScore = score(candidate.vocabTokens);
  if (!ctcTokenizer_) {
    debugLine("  [WARN] No tokenizer - skipping CTC comparison for '" + candidate.originalPhrase +
              "'");
    return noComparison(candidate, termScore, "No tokenizer available");
  }
  std::vector<int> termTokens = candidate.vocabTokens;
  const std::vector<int> unmarked =
      ctcTokenizer_->bpeTokenizer().encode(candidate.vocabTerm, false);
  if (!unmarked.empty() && unmarked != candidate.vocabTokens) {
    const float unmarkedScore = score(unmarked);
    if (unmarkedScore > termScore) {
      termScore = unmarkedScore;
      termTokens = unmarked;
    }
  }
  const bool boundary = termTokens == candidate.vocabTokens;

  const std::vector<int> originalTokens =
      ctcTokenizer_->bpeTokenizer().encode(candidate.originalPhrase, true);
  if (originalTokens.empty()) {
    debugLine("  [WARN] Empty tokens for '" + candidate.originalPhrase + "' - skipping");
    return noComparison(candidate, termScore, "Empty tokens for original phrase");
  }
  const float originalScore = score(originalTokens);
  const int tokenCount = static_cast<int>(termTokens.size());
  const float boost = effectiveBoost(tokenCount, cbw);
  const float boosted = termScore + boost;
  const bool replace = originalScore < boosted;

  const std::vector<std::string> originalWords = piecesBetweenSpaces(candidate.originalPhrase);
  // A quote or bracket before the word must not hide its capital.
  std::string_view firstWord =
      originalWords.empty() ? std::string_view(candidate.originalPhrase) : originalWords.front();
  while (!firstWord.empty()) {
    const std::string_view character = platform::text::graphemes(firstWord).front();
    if (!platform::text::isPunctuation(character)) break;
    firstWord.remove_prefix(character.size());
  }
  const std::string replacement = applyLeadingCapitalization(firstWord, candidate.vocabTerm);
  const std::string reason =
      std::string(candidate.spanLength > 1 ? "CTC-vs-CTC (multi-word)" : "CTC-vs-CTC") + ": '" +
      candidate.vocabTerm + "'=" + twoDecimals(boosted) + (replace ? " > '" : " <= '") +
      candidate.originalPhrase + "'=" + twoDecimals(originalScore);

  if (debugMode_) {
    debugLine(std::string("  ") + (candidate.spanLength > 1 ? "[MULTI] " : "") + "'" +
              candidate.originalPhrase + "' vs '" + candidate.vocabTerm +
              "' (sim=" + twoDecimals(candidate.similarity) +
              ", span=" + platform::text::integerText(candidate.spanLength) + ")");
    debugLine("    TDT span: [" + twoDecimals(candidate.spanStartTime) + "-" +
              twoDecimals(candidate.spanEndTime) + "s]");
    debugLine("    CTC('" + candidate.originalPhrase + "'): " + twoDecimals(originalScore));
    const std::string base = platform::text::significantDigitsText(cbw, 6);
    const std::string boostText = config_.useAdaptiveThresholds
                                      ? "adaptive=" + twoDecimals(boost) + " (base=" + base +
                                            (base.find('.') == std::string::npos ? ".0" : "") +
                                            ", tokens=" + std::to_string(tokenCount) + ")"
                                      : twoDecimals(cbw);
    debugLine("    CTC('" + candidate.vocabTerm + "' [" + (boundary ? "boundary" : "no-boundary") +
              "]): " + twoDecimals(termScore) + " + cbw=" + boostText + " = " +
              twoDecimals(boosted));
    debugLine(std::string("    -> ") + (replace ? "REPLACE" : "KEEP") + " (vocab " +
              (replace ? ">" : "<=") + " original)");
  }
  return CTCMatchResult{replace,
                        true,
                        originalScore,
                        boosted,
                        finiteOrNone(termScore),
                        finiteOrNone(originalScore),
                        finiteOrNone(boost),
                        replacement,
                        reason};
}

}  // namespace corvane
