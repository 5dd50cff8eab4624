#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/asr/vocabulary/context_biasing_constants.h"
#include "engine/asr/vocabulary/vocabulary_rescorer.h"
#include "engine/foundation/asr_result.h"
#include "platform/text/characters.h"
#include "platform/text/number_text.h"

namespace corvane {
namespace {

using Rescorer = VocabularyRescorer;

std::string joinedBySpaces(const std::vector<std::string>& pieces) {
  std::string joined;
  for (const std::string& piece : pieces) {
    if (!joined.empty()) joined += ' ';
    joined += piece;
  }
  return joined;
}

bool isLetterOrDigitScalar(UChar32 c) {
  return (U_MASK(u_charType(c)) & (U_GC_L_MASK | U_GC_N_MASK | U_GC_M_MASK)) != 0;
}

// The bytes before the first letter or number of a word (an opening quote or bracket), and the
// bytes after the last one (closing quotes and punctuation).
std::pair<std::string, std::string> attachedPunctuation(std::string_view first,
                                                        std::string_view last) {
  std::int32_t i = 0;
  const auto firstLength = static_cast<std::int32_t>(first.size());
  std::int32_t leadingEnd = firstLength;
  while (i < firstLength) {
    const std::int32_t at = i;
    UChar32 c = 0;
    U8_NEXT(first.data(), i, firstLength, c);
    if (c >= 0 && isLetterOrDigitScalar(c)) {
      leadingEnd = at;
      break;
    }
  }
  std::int32_t j = static_cast<std::int32_t>(last.size());
  std::int32_t trailingStart = 0;
  while (j > 0) {
    const std::int32_t at = j;
    UChar32 c = 0;
    U8_PREV(last.data(), 0, j, c);
    if (c >= 0 && isLetterOrDigitScalar(c)) {
      trailingStart = at;
      break;
    }
  }
  if (leadingEnd == firstLength) return {std::string(), std::string()};  // no word characters
  return {std::string(first.substr(0, static_cast<std::size_t>(leadingEnd))),
          std::string(last.substr(static_cast<std::size_t>(trailingStart)))};
}

// Pieces the models could not name stay out of the text.
std::string withoutUnknownPieces(std::string text) {
  constexpr std::string_view unknown = "<unk>";
  for (std::size_t at = text.find(unknown); at != std::string::npos; at = text.find(unknown, at)) {
    text.erase(at, unknown.size());
  }
  return text;
}

long similarityBucket(float similarity) { return std::lround(similarity / 0.05f); }

std::string twoPlaces(double value) { return platform::text::fixedPointText(value, 2); }

}  // namespace

VocabularyRescorer::RescoreOutput VocabularyRescorer::rescore(
    std::string_view transcript, std::span<const TokenTiming> tokenTimings,
    const CtcKeywordSpotter::LogProbRows& logProbs, double frameDuration, float cbw, double margin,
    float minSimilarity) const {
  const std::vector<WordTiming> words = buildWordTimings(tokenTimings);
  EvidenceCollector off;
  return runPass({transcript, words, logProbs, frameDuration, cbw, margin, minSimilarity}, off);
}

VocabularyRescorer::CandidateEvidenceOutput VocabularyRescorer::collectCandidateEvidence(
    std::string_view transcript, std::span<const TokenTiming> tokenTimings,
    const CtcKeywordSpotter::LogProbRows& logProbs, double frameDuration, float cbw, double margin,
    float minSimilarity) const {
  const std::vector<WordTiming> words = buildWordTimings(tokenTimings);
  EvidenceCollector collector;
  collector.baseText = std::string(transcript);
  for (const WordTiming& word : words) collector.baseWords.push_back(word.word);
  collector.wordUTF8Ranges = alignWordsToText(transcript, collector.baseWords);
  runPass({transcript, words, logProbs, frameDuration, cbw, margin, minSimilarity}, collector);
  return {std::string(transcript), collector.baseWords, std::move(collector.candidates)};
}

std::optional<int> VocabularyRescorer::recordEvidence(const CTCMatchCandidate& candidate,
                                                      const CTCMatchResult& result,
                                                      EvidenceCollector& collector) {
  if (!collector.baseText) return std::nullopt;
  CandidateEvidence evidence;
  evidence.candidateID = static_cast<int>(collector.candidates.size());
  evidence.origin = candidate.origin;
  evidence.basePhrase = candidate.originalPhrase;
  evidence.canonicalTerm = candidate.vocabTerm;
  evidence.matchedAlias = candidate.matchedAlias;
  evidence.similarity = candidate.similarity;
  const auto& span = candidate.spanIndices;
  bool consecutive = !span.empty();
  for (std::size_t i = 1; i < span.size() && consecutive; ++i) {
    consecutive = span[i] == span[i - 1] + 1;
  }
  evidence.wordRange = consecutive ? IndexRange{span.front(), span.back() + 1} : IndexRange{0, 0};
  if (consecutive) {
    const auto& ranges = collector.wordUTF8Ranges;
    const auto rangeOf = [&](int index) -> std::optional<IndexRange> {
      if (index < 0 || static_cast<std::size_t>(index) >= ranges.size()) return std::nullopt;
      return ranges[static_cast<std::size_t>(index)];
    };
    bool allPresent = true;
    for (int index : span) allPresent = allPresent && rangeOf(index).has_value();
    if (allPresent) {
      const int from = rangeOf(span.front())->lower;
      const int to = rangeOf(span.back())->upper;
      const std::optional<std::string> text = utf8Substring(*collector.baseText, from, to);
      if (text && normalizeForMatching(*text) == normalizeForMatching(candidate.originalPhrase)) {
        evidence.baseTextUTF8Range = IndexRange{from, to};
      }
    }
  }
  const auto finite = [](std::optional<float> value) {
    return value && std::isfinite(*value) ? value : std::nullopt;
  };
  evidence.rawVocabularyCTCScore = finite(result.rawVocabularyCTCScore);
  evidence.rawOriginalCTCScore = finite(result.rawOriginalCTCScore);
  evidence.effectiveBoost = finite(result.effectiveBoost);
  evidence.tokenRange = candidate.tokenRange;
  if (std::isfinite(candidate.spanStartTime)) evidence.startTime = candidate.spanStartTime;
  if (std::isfinite(candidate.spanEndTime)) evidence.endTime = candidate.spanEndTime;
  evidence.comparisonPassed = result.comparisonWasPerformed && result.shouldReplace;
  evidence.legacyOutcome = !result.comparisonWasPerformed
                               ? LegacyApplicationOutcome::unavailableEvidence
                           : result.shouldReplace ? LegacyApplicationOutcome::applied
                                                  : LegacyApplicationOutcome::rejectedByComparison;
  const bool allScores =
      evidence.rawVocabularyCTCScore && evidence.rawOriginalCTCScore && evidence.effectiveBoost;
  evidence.reason = allScores ? result.reason
                              : evidenceReason(result.reason, result.comparisonWasPerformed,
                                               evidence.comparisonPassed);
  collector.candidates.push_back(std::move(evidence));
  return collector.candidates.back().candidateID;
}

bool VocabularyRescorer::replacementOrder(const PendingReplacement& a,
                                          const PendingReplacement& b) {
  const long bucketA = similarityBucket(a.similarity);
  const long bucketB = similarityBucket(b.similarity);
  if (bucketA != bucketB) return bucketA > bucketB;
  if (a.candidate.spanLength != b.candidate.spanLength) {
    return a.candidate.spanLength < b.candidate.spanLength;
  }
  return a.similarity > b.similarity;
}

std::vector<VocabularyRescorer::PendingReplacement> VocabularyRescorer::selectNonOverlapping(
    std::vector<PendingReplacement> pending, const std::set<int>& used) {
  std::stable_sort(pending.begin(), pending.end(), replacementOrder);
  std::set<int> taken = used;
  std::vector<PendingReplacement> accepted;
  for (PendingReplacement& replacement : pending) {
    const auto& span = replacement.candidate.spanIndices;
    if (std::any_of(span.begin(), span.end(), [&](int i) { return taken.contains(i); })) continue;
    taken.insert(span.begin(), span.end());
    accepted.push_back(std::move(replacement));
  }
  return accepted;
}

VocabularyRescorer::RescoreOutput VocabularyRescorer::applyReplacements(
    std::string_view transcript, std::span<const WordTiming> words,
    std::vector<PendingReplacement> pending, EvidenceCollector& collector) const {
  std::vector<std::string> texts;
  for (const WordTiming& word : words) texts.push_back(word.word);
  std::vector<RescoringResult> replacements;
  std::set<int> applied;
  for (const PendingReplacement& accepted : selectNonOverlapping(std::move(pending), {})) {
    const auto& span = accepted.candidate.spanIndices;
    // A replacement over no words changes nothing and is not recorded as applied.
    if (span.empty() || span.front() < 0 || static_cast<std::size_t>(span.back()) >= texts.size()) {
      continue;
    }
    const auto [leading, trailing] =
        attachedPunctuation(texts[static_cast<std::size_t>(span.front())],
                            texts[static_cast<std::size_t>(span.back())]);
    for (int index : span) texts[static_cast<std::size_t>(index)].clear();
    texts[static_cast<std::size_t>(span.front())] =
        leading + accepted.result.replacement + trailing;
    replacements.push_back({accepted.candidate.originalPhrase, accepted.result.originalScore,
                            accepted.result.replacement, accepted.result.boostedVocabScore, true,
                            accepted.result.reason});
    if (accepted.candidateID) applied.insert(*accepted.candidateID);
  }
  for (CandidateEvidence& evidence : collector.candidates) {
    if (!evidence.comparisonPassed) continue;
    evidence.legacyOutcome = applied.contains(evidence.candidateID)
                                 ? LegacyApplicationOutcome::applied
                                 : LegacyApplicationOutcome::supersededByOverlap;
  }
  RescoreOutput output;
  output.replacements = std::move(replacements);
  output.wasModified = !output.replacements.empty();
  if (!output.wasModified) {
    // Unchanged means the caller's text as it was, not a rebuild from the tokens.
    output.text = std::string(transcript);
  } else {
    std::vector<std::string> kept;
    for (std::string& text : texts) {
      std::string clean = withoutUnknownPieces(std::move(text));
      if (!clean.empty()) kept.push_back(std::move(clean));
    }
    output.text = joinedBySpaces(kept);
  }
  debugLine("Final: " + output.text);
  debugLine("Replacements: " + platform::text::integerText(output.replacements.size()));
  debugLine("===========================================");
  return output;
}

std::optional<std::pair<int, double>> VocabularyRescorer::nearestWord(
    std::span<const WordTiming> words, double time) {
  std::optional<std::pair<int, double>> best;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const double distance = std::abs((words[i].startTime + words[i].endTime) * 0.5 - time);
    if (!best || distance < best->second) best = {{static_cast<int>(i), distance}};
  }
  return best;
}

std::vector<int> VocabularyRescorer::wordsOverlappingDetection(std::span<const WordTiming> words,
                                                               double start, double end,
                                                               double largestGap) const {
  std::vector<int> indices;
  if (words.empty() || !(start < end)) return indices;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i].endTime < start) continue;
    if (words[i].startTime > end) break;
    indices.push_back(static_cast<int>(i));
  }
  if (!indices.empty()) return indices;
  const auto nearest = nearestWord(words, (start + end) * 0.5);
  if (!nearest) return indices;
  const auto [index, distance] = *nearest;
  const std::string detection = "  [SPOTTER-RESCUE] detection " + twoPlaces(start) + "\u2013" +
                                twoPlaces(end) + "s overlaps no word; ";
  const std::string& word = words[static_cast<std::size_t>(index)].word;
  if (distance <= largestGap) {
    debugLine(detection + "using nearest '" + word + "' (" + twoPlaces(distance) + "s away)");
    indices.push_back(index);
  } else {
    debugLine(detection + "nearest '" + word + "' is " + twoPlaces(distance) + "s away (> " +
              twoPlaces(largestGap) + "s), skipped");
  }
  return indices;
}

void VocabularyRescorer::spotterRescue(const PassInput& input,
                                       const std::set<std::string>& vocabularyForms,
                                       std::vector<PendingReplacement>& pending,
                                       EvidenceCollector& collector) const {
  auto detections =
      spotter_.spotKeywordsInLogProbs(input.logProbs, vocabulary_, -10.0f, input.frameDuration)
          .detections;
  std::stable_sort(detections.begin(), detections.end(),
                   [](const auto& a, const auto& b) { return a.score > b.score; });
  std::set<std::string> handled;
  for (const CtcKeywordSpotter::KeywordDetection& detection : detections) {
    const CustomVocabularyTerm& term = detection.term;
    if (static_cast<int>(platform::text::characterCount(term.text())) < vocabulary_.minTermLength) {
      continue;
    }
    const std::vector<int> span =
        wordsOverlappingDetection(input.words, detection.startTime, detection.endTime, 0.5);
    if (span.empty() || span.size() > 4) continue;
    const std::string key = term.textLowercased() + ":" +
                            platform::text::integerText(span.front()) + ":" +
                            platform::text::integerText(span.size());
    if (!handled.insert(key).second) continue;
    std::vector<std::string> originals;
    std::vector<std::string> normalizedWords;
    for (int index : span) {
      originals.push_back(input.words[static_cast<std::size_t>(index)].word);
      normalizedWords.push_back(normalizeForMatching(originals.back()));
    }
    const std::string phrase = joinedBySpaces(originals);
    const std::string normalized = normalizeForMatching(phrase);
    const std::vector<NormalizedForm> forms = termNormalizedForms(term);
    std::set<std::string> termForms;
    for (const auto& form : forms) termForms.insert(form.normalized);
    if (vocabularyForms.contains(normalized) || normalized == normalizeForMatching(term.text()) ||
        termForms.contains(normalized)) {
      continue;
    }
    const auto& pieces = term.ctcTokenIds() ? term.ctcTokenIds() : term.tokenIds();
    if (!pieces || pieces->empty()) continue;
    const auto isStopword = [](const std::string& w) { return singleWordStopwords().contains(w); };
    if (std::all_of(normalizedWords.begin(), normalizedWords.end(), isStopword)) continue;
    float best = 0;
    std::optional<std::string> alias;
    for (const auto& form : forms) {
      const float similarity = stringSimilarity(normalized, form.normalized);
      if (similarity > best) {
        best = similarity;
        alias = form.matchedAlias;
      }
    }
    const float floor = std::max(span.size() == 1 ? config_.spotterRescueMinSimilarity
                                                  : config_.spotterRescueMultiWordMinSimilarity,
                                 term.minSimilarity().value_or(0.0f));
    if (best < floor) {
      debugLine("  [SPOTTER-RESCUE] Skipping '" + term.text() + "' over '" + phrase +
                "': similarity " + twoPlaces(best) + " < floor " + twoPlaces(floor) +
                " (span=" + platform::text::integerText(span.size()) + ")");
      continue;
    }
    const CTCMatchCandidate candidate{CandidateOrigin::spotterRescue,
                                      phrase,
                                      term.text(),
                                      alias,
                                      *pieces,
                                      best,
                                      static_cast<int>(span.size()),
                                      span,
                                      spanTokenRange(span, input.words),
                                      input.words[static_cast<std::size_t>(span.front())].startTime,
                                      input.words[static_cast<std::size_t>(span.back())].endTime};
    if (compareAndQueue(candidate, input, pending, collector)) {
      debugLine("  [SPOTTER-RESCUE] '" + phrase + "' \u2192 '" + term.text() +
                "' spotter=" + twoPlaces(detection.score) + ", sim=" + twoPlaces(best));
    }
  }
}

}  // namespace corvane
