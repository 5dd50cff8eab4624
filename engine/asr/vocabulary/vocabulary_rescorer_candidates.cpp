#include <algorithm>
#include <cmath>

#include "engine/asr/vocabulary/vocabulary_rescorer.h"
#include "platform/text/characters.h"

namespace corvane {
namespace {

using CandidateMatch = VocabularyRescorer::CandidateMatch;

float lengthFactor(std::string_view a, std::string_view b) {
  const auto x = static_cast<float>(platform::text::characterCount(a));
  const auto y = static_cast<float>(platform::text::characterCount(b));
  const float longer = std::max(x, y);
  return longer == 0 ? 1.0f : std::sqrt(std::min(x, y) / longer);
}

int wordsIn(std::string_view text) {
  int words = 0;
  bool inWord = false;
  for (char c : text) {
    if (c == ' ') {
      inWord = false;
    } else if (!inWord) {
      inWord = true;
      ++words;
    }
  }
  return words;
}

// The integer part of the radius; a floor above 1 makes it negative and the search find nothing.
int searchRadius(std::size_t characters, float loosestFloor, int bound) {
  const double radius = static_cast<double>(characters) * (1.0 - loosestFloor);
  if (!std::isfinite(radius)) return -1;
  return std::min(bound, static_cast<int>(std::clamp(std::trunc(radius), -1e6, 1e6)));
}

}  // namespace

std::vector<CandidateMatch> VocabularyRescorer::findBKTreeCandidates(
    std::string_view word, std::span<const std::string> followingWords,
    std::optional<float> searchThreshold, float minSimilarity) const {
  std::vector<CandidateMatch> matches;
  if (word.empty()) return matches;
  const auto floorOf = [&](const CustomVocabularyTerm& term) {
    return term.minSimilarity().value_or(minSimilarity);
  };
  const std::size_t following = followingWords.size();
  const bool hasFirst = following >= 1 && !followingWords[0].empty();
  const bool hasSecond = hasFirst && following >= 2 && !followingWords[1].empty();
  const std::string twoWordCompound = hasFirst ? std::string(word) + followingWords[0] : "";
  const std::string threeWordCompound =
      hasSecond ? twoWordCompound + followingWords[1] : std::string();
  const bool tryThree = hasSecond && platform::text::characterCount(threeWordCompound) >= 6;
  const std::size_t phraseLimit = std::min<std::size_t>(following, 3);
  const auto phraseOf = [&](std::size_t extraWords) {
    std::string phrase(word);
    for (std::size_t i = 0; i < extraWords; ++i) phrase += " " + followingWords[i];
    return phrase;
  };

  if (useBKTree_ && bkTree_) {
    const float loosest =
        searchThreshold ? std::min(minSimilarity, *searchThreshold) : minSimilarity;
    const int bound = bkTreeMaxDistance_;
    const auto atLeastThree = [](std::string_view text) {
      return std::max<std::size_t>(platform::text::characterCount(text), 3);
    };
    for (const auto& found :
         bkTree_->search(word, searchRadius(atLeastThree(word), loosest, bound))) {
      const float s = stringSimilarity(word, found.normalizedText);
      if (s >= floorOf(found.term)) matches.push_back({found.term, s, 1});
    }
    const auto compound = [&](const std::string& text, std::size_t characters, int span) {
      for (const auto& found : bkTree_->search(text, searchRadius(characters, loosest, bound))) {
        const float v =
            stringSimilarity(text, found.normalizedText) * lengthFactor(text, found.normalizedText);
        if (v >= floorOf(found.term)) matches.push_back({found.term, v, span});
      }
    };
    if (hasFirst) compound(twoWordCompound, atLeastThree(twoWordCompound), 2);
    if (tryThree) {
      compound(threeWordCompound, platform::text::characterCount(threeWordCompound), 3);
    }
    for (std::size_t n = 2; n <= phraseLimit + 1; ++n) {
      const std::string phrase = phraseOf(n - 1);
      for (const auto& found :
           bkTree_->search(phrase, searchRadius(atLeastThree(phrase), loosest, bound + 1))) {
        const float s = stringSimilarity(phrase, found.normalizedText);
        if (s >= floorOf(found.term)) matches.push_back({found.term, s, static_cast<int>(n)});
      }
    }
  } else {
    for (const CustomVocabularyTerm& term : vocabulary_.terms) {
      const std::string form = normalizeForMatching(term.text());
      if (form.empty()) continue;
      const float floor = floorOf(term);
      if (wordsIn(form) == 1) {
        const float s = stringSimilarity(word, form);
        if (s >= floor) matches.push_back({term, s, 1});
        if (hasFirst) {
          const float v =
              stringSimilarity(twoWordCompound, form) * lengthFactor(twoWordCompound, form);
          if (v >= floor) matches.push_back({term, v, 2});
        }
        if (tryThree) {
          const float v =
              stringSimilarity(threeWordCompound, form) * lengthFactor(threeWordCompound, form);
          if (v >= floor) matches.push_back({term, v, 3});
        }
      } else {
        for (std::size_t j = 1; j <= phraseLimit; ++j) {
          const float s = stringSimilarity(phraseOf(j), form);
          if (s >= floor) matches.push_back({term, s, static_cast<int>(j + 1)});
        }
      }
    }
  }
  std::stable_sort(matches.begin(), matches.end(), [](const auto& a, const auto& b) {
    if (a.similarity != b.similarity) return a.similarity > b.similarity;
    return a.spanLength > b.spanLength;
  });
  return matches;
}

}  // namespace corvane
