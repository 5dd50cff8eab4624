#include "engine/tts/frontend/mandarin_tone_sandhi.h"

#include <optional>
#include <stdexcept>

namespace corvane::MandarinToneSandhi {

namespace {

bool isBu(const MandarinPinyinNormalizer::Syllable& syllable) {
  return syllable.base == "bu" && syllable.tone == 4;
}

bool isYi(const MandarinPinyinNormalizer::Syllable& syllable) {
  return syllable.base == "yi" && syllable.tone == 1;
}

// 一 takes the fourth tone before tones 1 to 3 and the second before a fourth.
int yiToneBefore(int nextTone, int current) {
  if (nextTone >= 1 && nextTone <= 3) return 4;
  if (nextTone == 4) return 2;
  return current;
}

// In every run of two or more third tones, all but the last become second tones.
void thirdToneRuns(Syllables& syllables, std::size_t begin, std::size_t end) {
  std::size_t runStart = begin;
  for (std::size_t i = begin; i <= end; ++i) {
    if (i < end && syllables[i].tone == 3) continue;
    if (i > runStart + 1) {
      for (std::size_t j = runStart; j + 1 < i; ++j) syllables[j].tone = 2;
    }
    runStart = i + 1;
  }
}

}  // namespace

void apply(Syllables& syllables) {
  const std::size_t n = syllables.size();
  if (n < 2) return;
  for (std::size_t i = 1; i < n; ++i) {
    auto& previous = syllables[i - 1];
    const int next = syllables[i].tone;
    if (isBu(previous) && next == 4) {
      previous.tone = 2;
    } else if (isYi(previous)) {
      previous.tone = yiToneBefore(next, previous.tone);
    }
  }
  thirdToneRuns(syllables, 0, n);
}

void applyWithWords(Syllables& syllables, const std::vector<WordRange>& words,
                    const std::vector<std::string>& tags) {
  const std::size_t n = syllables.size();
  if (words.size() != tags.size()) {
    throw std::invalid_argument("Every word needs its part-of-speech tag.");
  }
  for (const auto& [lower, upper] : words) {
    if (lower > upper || upper > n)
      throw std::invalid_argument("A word lies outside the syllables.");
  }
  if (n < 2) return;
  std::vector<std::optional<std::size_t>> wordOf(n);
  for (std::size_t w = 0; w < words.size(); ++w) {
    for (std::size_t j = words[w].first; j < words[w].second; ++j) wordOf[j] = w;
  }
  for (std::size_t i = 0; i + 1 < n; ++i) {
    auto& current = syllables[i];
    const int next = syllables[i + 1].tone;
    if (isBu(current) && next == 4) {
      // A 不 between two of the same syllable (是不是) keeps its tone.
      if (i == 0 || syllables[i - 1].base != syllables[i + 1].base) current.tone = 2;
    } else if (isYi(current)) {
      const auto word = wordOf[i];
      const bool numeral = word && words[*word].second - words[*word].first == 1 &&
                           tags[*word] == MandarinToneSandhiPOS::numeral;
      if (!numeral) current.tone = yiToneBefore(next, current.tone);
    }
  }
  for (const auto& [lower, upper] : words) thirdToneRuns(syllables, lower, upper);
  for (std::size_t w = 0; w + 1 < words.size(); ++w) {
    const auto& first = words[w];
    const auto& second = words[w + 1];
    if (first.first == first.second || second.first == second.second) continue;
    auto& last = syllables[first.second - 1];
    if (last.tone == 3 && syllables[second.first].tone == 3) last.tone = 2;
  }
}

}  // namespace corvane::MandarinToneSandhi
