#include <algorithm>

#include "engine/asr/vocabulary/context_biasing_constants.h"
#include "engine/asr/vocabulary/vocabulary_rescorer.h"
#include "platform/text/characters.h"
#include "platform/text/number_text.h"

namespace corvane {
namespace {

using Rescorer = VocabularyRescorer;
namespace constants = ContextBiasingConstants;
using platform::text::fixedPointText;
using platform::text::integerText;
using platform::text::roundTripText;

const std::optional<std::vector<int>>& piecesOf(const CustomVocabularyTerm& term) {
  return term.ctcTokenIds() ? term.ctcTokenIds() : term.tokenIds();
}

bool tooShortForVocabulary(const CustomVocabularyTerm& term, int minTermLength) {
  return static_cast<int>(platform::text::characterCount(term.text())) < minTermLength;
}

// "  'cooper' -> 2 candidates: Kubernetes(sim=0.62, span=2), Cooper(sim=0.60, span=1)", with
// at most the first five candidates.
std::string candidatesLine(std::string_view word,
                           const std::vector<Rescorer::CandidateMatch>& candidates) {
  std::string listed;
  for (std::size_t i = 0; i < std::min<std::size_t>(candidates.size(), 5); ++i) {
    const Rescorer::CandidateMatch& match = candidates[i];
    listed += (listed.empty() ? "" : ", ") + match.term.text() +
              "(sim=" + fixedPointText(match.similarity, 2) +
              ", span=" + integerText(match.spanLength) + ")";
  }
  return "  '" + std::string(word) + "' -> " + integerText(candidates.size()) +
         " candidates: " + listed;
}

std::string joinedWithSpaces(const std::vector<std::string>& pieces) {
  std::string joined;
  for (const std::string& piece : pieces) joined += (joined.empty() ? "" : " ") + piece;
  return joined;
}

std::set<std::string> normalizedTexts(const std::vector<Rescorer::NormalizedForm>& forms) {
  std::set<std::string> texts;
  for (const auto& form : forms) texts.insert(form.normalized);
  return texts;
}

}  // namespace

bool VocabularyRescorer::compareAndQueue(const CTCMatchCandidate& candidate, const PassInput& input,
                                         std::vector<PendingReplacement>& pending,
                                         EvidenceCollector& collector) const {
  const CTCMatchResult result =
      compareCtcScores(candidate, input.logProbs, input.frameDuration, input.cbw, input.margin);
  const std::optional<int> id = recordEvidence(candidate, result, collector);
  if (result.shouldReplace) pending.push_back({id, candidate, result, candidate.similarity});
  return result.shouldReplace;
}

void VocabularyRescorer::passHeaderLines(std::string_view pass, const PassInput& input,
                                         bool namesLookup) const {
  if (!debugMode_) return;
  debugLine("=== VocabularyRescorer (Constrained CTC - " + std::string(pass) + ") ===");
  std::string counts = "Words: " + integerText(input.words.size()) +
                       ", Frames: " + integerText(input.logProbs.size());
  if (namesLookup) counts += ", Vocab: " + integerText(vocabulary_.terms.size());
  debugLine(counts);
  debugLine("Frame duration: " + fixedPointText(input.frameDuration, 4) + "s");
  debugLine("CBW: " + roundTripText(input.cbw) + ", Margin: " + roundTripText(input.margin) +
            "s, MinSimilarity: " + roundTripText(input.minSimilarity));
  if (namesLookup) {
    debugLine(useBKTree_ ? "Mode: BK-tree O(W \u00D7 log V)" : "Mode: Linear scan O(W \u00D7 V)");
  }
}

VocabularyRescorer::RescoreOutput VocabularyRescorer::runPass(const PassInput& input,
                                                              EvidenceCollector& collector) const {
  return useBKTree_ ? rescoreWordCentric(input, collector) : rescoreTermCentric(input, collector);
}

VocabularyRescorer::RescoreOutput VocabularyRescorer::rescoreWordCentric(
    const PassInput& input, EvidenceCollector& collector) const {
  if (input.words.empty() || input.logProbs.empty())
    return {std::string(input.transcript), {}, false, {}};
  passHeaderLines("Word-Centric", input, true);
  std::vector<std::string> normalizedWords;
  for (const WordTiming& word : input.words)
    normalizedWords.push_back(normalizeForMatching(word.word));
  const std::set<std::string> vocabularyForms = vocabularyNormalizedForms();
  float searchThreshold = input.minSimilarity;
  for (const CustomVocabularyTerm& term : vocabulary_.terms) {
    searchThreshold = std::min(searchThreshold, term.minSimilarity().value_or(input.minSimilarity));
  }

  std::vector<PendingReplacement> pending;
  const int wordCount = static_cast<int>(input.words.size());
  for (int k = 0; k < wordCount; ++k) {
    const std::string& word = normalizedWords[static_cast<std::size_t>(k)];
    if (word.empty()) continue;
    std::vector<std::string> following;
    for (int j = k + 1; j < std::min(wordCount, k + 4); ++j) {
      if (normalizedWords[static_cast<std::size_t>(j)].empty()) break;
      following.push_back(normalizedWords[static_cast<std::size_t>(j)]);
    }
    const std::vector<CandidateMatch> candidates =
        findBKTreeCandidates(word, following, searchThreshold, input.minSimilarity);
    if (candidates.empty()) continue;
    if (debugMode_) {
      debugLine(candidatesLine(input.words[static_cast<std::size_t>(k)].word, candidates));
    }
    for (const CandidateMatch& match : candidates) {
      const CustomVocabularyTerm& term = match.term;
      if (tooShortForVocabulary(term, vocabulary_.minTermLength)) continue;
      const auto& pieces = piecesOf(term);
      if (!pieces || pieces->empty()) continue;
      const int span = match.spanLength;
      if (k + span > wordCount) continue;
      std::vector<int> indices;
      std::vector<std::string> originals;
      std::vector<std::string> normalized;
      for (int i = k; i < k + span; ++i) {
        indices.push_back(i);
        originals.push_back(input.words[static_cast<std::size_t>(i)].word);
        normalized.push_back(normalizedWords[static_cast<std::size_t>(i)]);
      }
      const std::string normalizedPhrase = joinedWithSpaces(normalized);
      if (normalizeForMatching(term.text()) == normalizedPhrase) continue;
      if (vocabularyForms.contains(normalizedPhrase) &&
          !normalizedTexts(termNormalizedForms(term)).contains(normalizedPhrase)) {
        debugLine("  Skipping '" + term.text() + "': phrase '" + joinedWithSpaces(originals) +
                  "' matches another vocab term");
        continue;
      }
      float threshold = term.minSimilarity().value_or(input.minSimilarity);
      if (span >= 2) threshold = std::max(0.55f, threshold);
      if (span == 1) {
        threshold = lengthRatioThreshold(word, term.text(), match.similarity, threshold);
        if (singleWordStopwords().contains(word)) {
          debugLine("    [STOPWORD] '" + word + "' is a stopword, skipping replacement with '" +
                    term.text() + "'");
          continue;
        }
      } else if (std::any_of(normalized.begin(), normalized.end(),
                             [](const std::string& w) { return spanStopwords().contains(w); })) {
        threshold = std::max(constants::stopwordMinSimilarity, threshold);
        debugLine(stopwordThresholdLine(normalized, threshold));
      }
      if (match.similarity < threshold) continue;
      CTCMatchCandidate candidate{CandidateOrigin::wordCentric,
                                  joinedWithSpaces(originals),
                                  term.text(),
                                  std::nullopt,
                                  *pieces,
                                  match.similarity,
                                  span,
                                  indices,
                                  spanTokenRange(indices, input.words),
                                  input.words[static_cast<std::size_t>(k)].startTime,
                                  input.words[static_cast<std::size_t>(k + span - 1)].endTime};
      compareAndQueue(candidate, input, pending, collector);
    }
  }
  return applyReplacements(input.transcript, input.words, std::move(pending), collector);
}

VocabularyRescorer::RescoreOutput VocabularyRescorer::rescoreTermCentric(
    const PassInput& input, EvidenceCollector& collector) const {
  if (input.words.empty() || input.logProbs.empty())
    return {std::string(input.transcript), {}, false, {}};
  passHeaderLines("Term-Centric", input, false);
  const std::set<std::string> vocabularyForms = vocabularyNormalizedForms();
  const int wordCount = static_cast<int>(input.words.size());
  std::vector<std::string> normalizedWords;
  for (const WordTiming& word : input.words)
    normalizedWords.push_back(normalizeForMatching(word.word));
  std::vector<PendingReplacement> pending;

  const auto candidateOver = [&](CandidateOrigin origin, const CustomVocabularyTerm& term,
                                 const std::optional<std::string>& alias,
                                 const std::vector<int>& pieces, float similarity, int first,
                                 int length) {
    std::vector<int> indices;
    std::vector<std::string> originals;
    for (int i = first; i < first + length; ++i) {
      indices.push_back(i);
      originals.push_back(input.words[static_cast<std::size_t>(i)].word);
    }
    return CTCMatchCandidate{origin,
                             joinedWithSpaces(originals),
                             term.text(),
                             alias,
                             pieces,
                             similarity,
                             length,
                             indices,
                             spanTokenRange(indices, input.words),
                             input.words[static_cast<std::size_t>(first)].startTime,
                             input.words[static_cast<std::size_t>(first + length - 1)].endTime};
  };

  for (const CustomVocabularyTerm& term : vocabulary_.terms) {
    if (tooShortForVocabulary(term, vocabulary_.minTermLength)) {
      debugLine("  Skipping '" + term.text() + "': too short (" +
                integerText(platform::text::characterCount(term.text())) + " < " +
                integerText(vocabulary_.minTermLength) + " chars)");
      continue;
    }
    const auto& pieces = piecesOf(term);
    const std::vector<NormalizedForm> forms = termNormalizedForms(term);
    if (!pieces || pieces->empty() || forms.empty()) continue;
    const float threshold = term.minSimilarity().value_or(input.minSimilarity);
    const std::set<std::string> termForms = normalizedTexts(forms);
    std::vector<NormalizedForm> multiWordForms;
    std::vector<NormalizedForm> singleWordForms;
    for (const NormalizedForm& form : forms) {
      (form.wordCount > 1 ? multiWordForms : singleWordForms).push_back(form);
    }
    const std::string normalizedTerm = normalizeForMatching(term.text());
    const std::size_t termLength = platform::text::characterCount(term.text());

    if (!multiWordForms.empty()) {
      int smallest = multiWordForms.front().wordCount;
      int largest = smallest;
      for (const auto& form : multiWordForms) {
        smallest = std::min(smallest, form.wordCount);
        largest = std::max(largest, form.wordCount);
      }
      const int lower = std::max(2, smallest);
      const int upper = std::min({4, largest + 1, wordCount});
      for (int length = lower; length <= upper; ++length) {
        for (int s = 0; s + length <= wordCount; ++s) {
          std::vector<std::string> originals;
          for (int i = s; i < s + length; ++i) {
            originals.push_back(input.words[static_cast<std::size_t>(i)].word);
          }
          const std::string span = normalizeForMatching(joinedWithSpaces(originals));
          if (span.empty()) continue;
          float best = 0;
          std::optional<std::string> alias;
          for (const auto& form : multiWordForms) {
            const float similarity = stringSimilarity(span, form.normalized);
            if (similarity > best) {
              best = similarity;
              alias = form.matchedAlias;
            }
          }
          if (span == normalizedTerm) continue;
          if (vocabularyForms.contains(span) && !termForms.contains(span)) {
            debugLine("  [MULTI] Skipping '" + term.text() + "': phrase '" +
                      joinedWithSpaces(originals) + "' matches another vocab term");
            continue;
          }
          if (best < std::max(0.55f, threshold)) continue;
          compareAndQueue(candidateOver(CandidateOrigin::termCentricMultiWord, term, alias, *pieces,
                                        best, s, length),
                          input, pending, collector);
        }
      }
    }

    if (singleWordForms.empty()) continue;
    const auto nearOneWordForm = [&](const std::string& word) {
      return std::any_of(singleWordForms.begin(), singleWordForms.end(), [&](const auto& form) {
        return stringSimilarity(word, form.normalized) >= 0.9f;
      });
    };
    for (int i = 0; i < wordCount; ++i) {
      const std::string& n = normalizedWords[static_cast<std::size_t>(i)];
      if (n.empty() || n == normalizedTerm) continue;
      if (vocabularyForms.contains(n) && !termForms.contains(n)) {
        debugLine("  Skipping '" + term.text() + "': word '" +
                  input.words[static_cast<std::size_t>(i)].word + "' matches another vocab term");
        continue;
      }
      float best = 0;
      std::optional<std::string> alias;
      int length = 1;
      const auto consider = [&](const std::string& text, int span) {
        for (const auto& form : singleWordForms) {
          const float similarity = stringSimilarity(text, form.normalized);
          if (similarity > best) {
            best = similarity;
            alias = form.matchedAlias;
            length = span;
          }
        }
      };
      consider(n, 1);
      const std::string* x =
          i + 1 < wordCount ? &normalizedWords[static_cast<std::size_t>(i + 1)] : nullptr;
      const std::string* y =
          i + 2 < wordCount ? &normalizedWords[static_cast<std::size_t>(i + 2)] : nullptr;
      if (x != nullptr && !x->empty() && termLength >= 4 && !nearOneWordForm(*x)) {
        consider(n + *x, 2);
      }
      if (x != nullptr && !x->empty() && y != nullptr && !y->empty() && termLength >= 8 &&
          !nearOneWordForm(*x) && !nearOneWordForm(*y)) {
        consider(n + *x + *y, 3);
      }
      float required = threshold;
      if (length == 1) {
        required = lengthRatioThreshold(n, term.text(), best, threshold);
        if (singleWordStopwords().contains(n)) {
          debugLine("    [STOPWORD] '" + n + "' is a stopword, skipping replacement with '" +
                    term.text() + "'");
          continue;
        }
      } else {
        required = std::max(0.55f, threshold);
        std::vector<std::string> spanWords(normalizedWords.begin() + i,
                                           normalizedWords.begin() + i + length);
        if (std::any_of(spanWords.begin(), spanWords.end(),
                        [](const std::string& w) { return spanStopwords().contains(w); })) {
          required = std::max(constants::stopwordMinSimilarity, required);
          debugLine(stopwordThresholdLine(spanWords, required));
        }
      }
      if (required > best) continue;
      compareAndQueue(candidateOver(CandidateOrigin::termCentricSingleWord, term, alias, *pieces,
                                    best, i, length),
                      input, pending, collector);
    }
  }

  if (config_.spotterRescueEnabled &&
      static_cast<int>(vocabulary_.terms.size()) <= constants::smallVocabularyMaxTerms) {
    spotterRescue(input, vocabularyForms, pending, collector);
  }
  return applyReplacements(input.transcript, input.words, std::move(pending), collector);
}

}  // namespace corvane
