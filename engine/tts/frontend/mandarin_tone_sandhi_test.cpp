#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/tts/frontend/mandarin_tone_sandhi.h"

namespace corvane {
namespace mandarin_tone_sandhi_test {

using MandarinToneSandhi::Syllables;

// "bu4 hao3" as syllables, and back.
Syllables syllablesOf(const std::string& text) {
  Syllables syllables;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    syllables.push_back({word.substr(0, word.size() - 1), word.back() - '0'});
  }
  return syllables;
}

std::string textOf(const Syllables& syllables) {
  std::string text;
  for (const auto& syllable : syllables) {
    if (!text.empty()) text += ' ';
    text += syllable.base + std::to_string(syllable.tone);
  }
  return text;
}

TEST(MandarinToneSandhiTest, BuYiAndThirdTonesChange) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"bu4 bu4", "bu2 bu4"},
      {"bu4 hao3", "bu4 hao3"},
      {"hao3 bu4", "hao3 bu4"},
      {"yi1 ge4", "yi2 ge4"},
      {"yi1 tian1", "yi4 tian1"},
      {"yi1 nian2", "yi4 nian2"},
      {"yi1 qi3", "yi4 qi3"},
      {"yi1 de5", "yi1 de5"},
      {"ni3 yi1", "ni3 yi1"},
      {"ni3 hao3", "ni2 hao3"},
      {"ni3 ni3 ni3", "ni2 ni2 ni3"},
      {"hao3", "hao3"},
      {"shi4 bu4 shi4", "shi4 bu2 shi4"},
      {"wo3 hen3 hao3", "wo2 hen2 hao3"},
  };
  for (const auto& [input, expected] : cases) {
    Syllables syllables = syllablesOf(input);
    MandarinToneSandhi::apply(syllables);
    EXPECT_EQ(textOf(syllables), expected) << input;
  }
}

TEST(MandarinToneSandhiTest, WordsAndTagsRefineTheRules) {
  struct WordCase {
    std::string input;
    std::vector<MandarinToneSandhi::WordRange> words;
    std::vector<std::string> tags;
    std::string expected;
  };
  const std::vector<WordCase> cases{
      {"shi4 bu4 shi4", {{0, 1}, {1, 2}, {2, 3}}, {"v", "d", "v"}, "shi4 bu4 shi4"},
      {"yi1 ge4", {{0, 1}, {1, 2}}, {"m", "q"}, "yi1 ge4"},
      {"yi1 yang4", {{0, 2}}, {"a"}, "yi2 yang4"},
      {"wo3 hen3 hao3", {{0, 1}, {1, 3}}, {"r", "a"}, "wo3 hen2 hao3"},
      {"ni3 hao3", {{0, 1}, {1, 2}}, {"r", "a"}, "ni2 hao3"},
      {"bu4 dui4", {{0, 1}, {1, 2}}, {"d", "a"}, "bu2 dui4"},
  };
  for (const WordCase& c : cases) {
    Syllables syllables = syllablesOf(c.input);
    MandarinToneSandhi::applyWithWords(syllables, c.words, c.tags);
    EXPECT_EQ(textOf(syllables), c.expected) << c.input;
  }
  Syllables one = syllablesOf("hao3");
  MandarinToneSandhi::applyWithWords(one, {{0, 1}}, {"a"});
  EXPECT_EQ(textOf(one), "hao3");
  Syllables two = syllablesOf("ni3 hao3");
  EXPECT_THROW(MandarinToneSandhi::applyWithWords(two, {{0, 3}}, {"a"}), std::invalid_argument);
  EXPECT_THROW(MandarinToneSandhi::applyWithWords(two, {{0, 1}}, {}), std::invalid_argument);
}

}  // namespace mandarin_tone_sandhi_test
}  // namespace corvane
