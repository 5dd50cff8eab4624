#include "engine/asr/offline/canary/canary_keyword_booster.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/asr/vocabulary/ctc_models.h"
#include "engine/asr/vocabulary/vocabulary_rescorer.h"
#include "platform/text/characters.h"
#include "platform/text/text_case.h"

namespace corvane {
namespace {

constexpr float boosterMaxSimilarity = 0.97f;
constexpr int boosterBlankId = 1024;

std::vector<std::string> boosterWords(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t space = std::min(text.find(' ', start), text.size());
    if (space > start) words.emplace_back(text.substr(start, space - start));
    start = space + 1;
  }
  return words;
}

std::string boosterJoined(std::span<const std::string> words) {
  std::string joined;
  for (const std::string& word : words) {
    if (!joined.empty()) joined += ' ';
    joined += word;
  }
  return joined;
}

}  // namespace

CanaryKeywordBooster::CanaryKeywordBooster(CtcKeywordSpotter spotter, CtcTokenizer tokenizer,
                                           float minScore, float minSimilarity, float maxSimilarity,
                                           bool insertOnMiss, float insertScoreFloor)
    : spotter_(std::move(spotter)),
      tokenizer_(std::move(tokenizer)),
      minScore_(minScore),
      minSimilarity_(minSimilarity),
      maxSimilarity_(maxSimilarity),
      insertOnMiss_(insertOnMiss),
      insertScoreFloor_(insertScoreFloor) {}

CanaryKeywordBooster CanaryKeywordBooster::load(float minScore, float minSimilarity,
                                                bool insertOnMiss, float insertScoreFloor) {
  const std::filesystem::path folder =
      CtcModels::download(std::nullopt, CtcModelVariant::ctc110m, false);
  CtcModels models = CtcModels::load(folder, CtcModelVariant::ctc110m);
  CtcTokenizer tokenizer = CtcTokenizer::load(CtcTokenizer::defaultModelDirectory());
  return CanaryKeywordBooster(CtcKeywordSpotter(std::move(models), boosterBlankId),
                              std::move(tokenizer), minScore, minSimilarity, boosterMaxSimilarity,
                              insertOnMiss, insertScoreFloor);
}

CustomVocabularyContext CanaryKeywordBooster::prepareVocabulary(
    const CustomVocabularyContext& vocabulary) const {
  CustomVocabularyContext prepared = vocabulary;
  for (CustomVocabularyTerm& term : prepared.terms) {
    if (term.ctcTokenIds() && !term.ctcTokenIds()->empty()) continue;
    term = CustomVocabularyTerm(term.text(), term.weight(), term.aliases(), term.tokenIds(),
                                tokenizer_.bpeTokenizer().encode(term.text(), true));
  }
  return prepared;
}

std::string CanaryKeywordBooster::normalizeForMatch(std::string_view text) {
  const std::string lower = platform::text::lowercased(text);
  std::string kept;
  for (const std::string_view character : platform::text::graphemes(lower)) {
    if (!platform::text::isPunctuation(character)) kept += character;
  }
  return kept;
}

bool CanaryKeywordBooster::candidateOrder(const Candidate& a, const Candidate& b) {
  const std::size_t aWords = boosterWords(a.term.text()).size();
  const std::size_t bWords = boosterWords(b.term.text()).size();
  if (aWords != bWords) return aWords > bWords;
  return a.score > b.score;
}

CanaryKeywordBooster::Result CanaryKeywordBooster::apply(
    std::string_view text, std::span<const float> samples,
    const CustomVocabularyContext& vocabulary) const {
  const CustomVocabularyContext prepared = prepareVocabulary(vocabulary);
  const CtcKeywordSpotter::SpotKeywordsResult spotted =
      spotter_.spotKeywordsWithLogProbs(samples, prepared, minScore_);
  return applyDetections(text, samples.size(), spotted.detections);
}

CanaryKeywordBooster::Result CanaryKeywordBooster::applyDetections(
    std::string_view text, std::size_t sampleCount,
    std::span<const CtcKeywordSpotter::KeywordDetection> detections) const {
  std::vector<Candidate> best;
  for (const auto& detection : detections) {
    if (!(detection.score >= minScore_)) continue;
    const auto kept = std::find_if(best.begin(), best.end(), [&](const Candidate& candidate) {
      return candidate.term.textLowercased() == detection.term.textLowercased();
    });
    if (kept == best.end()) {
      best.push_back({detection.term, detection.score, detection.startTime});
    } else if (detection.score > kept->score) {
      *kept = {detection.term, detection.score, detection.startTime};
    }
  }
  Result result;
  for (const Candidate& candidate : best)
    result.detected.push_back(candidate.term.textLowercased());
  std::sort(result.detected.begin(), result.detected.end());
  if (best.empty()) {
    result.text = std::string(text);
    return result;
  }

  std::vector<std::string> words = boosterWords(text);
  std::stable_sort(best.begin(), best.end(), candidateOrder);
  const double duration = std::max(static_cast<double>(sampleCount) / 16000.0, 0.001);
  for (const Candidate& candidate : best) {
    const std::string& wanted = candidate.term.textLowercased();
    if (platform::text::lowercased(boosterJoined(words)).find(wanted) != std::string::npos) {
      continue;
    }
    const std::vector<std::string> termWords = boosterWords(candidate.term.text());
    const std::size_t n = std::max<std::size_t>(termWords.size(), 1);
    std::optional<std::size_t> bestStart;
    float bestSimilarity = 0.0f;
    if (words.size() >= n) {
      for (std::size_t start = 0; start + n <= words.size(); ++start) {
        const std::string window =
            normalizeForMatch(boosterJoined(std::span<const std::string>(words).subspan(start, n)));
        const float similarity = VocabularyRescorer::stringSimilarity(window, wanted);
        if (similarity > bestSimilarity) {
          bestSimilarity = similarity;
          bestStart = start;
        }
      }
    }
    // A window this close already says the term: writing the term again would repeat it.
    if (bestStart && bestSimilarity >= maxSimilarity_) continue;
    if (bestStart && bestSimilarity >= minSimilarity_) {
      words.erase(words.begin() + static_cast<std::ptrdiff_t>(*bestStart),
                  words.begin() + static_cast<std::ptrdiff_t>(*bestStart + n));
      words.insert(words.begin() + static_cast<std::ptrdiff_t>(*bestStart), termWords.begin(),
                   termWords.end());
      result.applied.push_back(candidate.term.text());
      continue;
    }
    if (insertOnMiss_ && candidate.score >= insertScoreFloor_ && !words.empty()) {
      const double time = candidate.startTime / duration;
      const double ratio = std::isfinite(time) ? std::clamp(time, 0.0, 1.0) : 0.0;
      const auto at =
          static_cast<std::size_t>(std::lround(static_cast<double>(words.size()) * ratio));
      words.insert(words.begin() + static_cast<std::ptrdiff_t>(std::min(at, words.size())),
                   termWords.begin(), termWords.end());
      result.applied.push_back(candidate.term.text());
    }
  }
  result.text = boosterJoined(words);
  return result;
}

}  // namespace corvane
