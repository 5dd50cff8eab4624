// Where the Spanish spelling rules put the stress, against espeak-ng's reading of words from
// Debian's Spanish word list (tools/engine/tts/make_spanish_stress_reference.py). A sanity check:
// the two readers disagree on a few words by design, so only the share that agrees is held.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "engine/tts/frontend/spanish_g2p.h"
#include "platform/text/utf8.h"

namespace corvane {
namespace spanish_stress_reference_test {

// Vowel groups after the last primary stress mark: the stressed syllable counted from the end
// (1 for aguda, 2 for llana), whatever symbols either reader uses for consonants and glides.
int syllablesFromTheStress(std::string_view phonemes) {
  const std::u32string scalars = platform::text::utf32(phonemes);
  const auto stress = scalars.rfind(U'ˈ');
  if (stress == std::u32string::npos) return 0;
  // I, W and A are the voice's single symbols for the diphthongs ai, au and ei.
  static const std::u32string vowels = U"aeiouɛɔɪʊəIWA";
  int groups = 0;
  bool inVowel = false;
  for (std::size_t i = stress + 1; i < scalars.size(); ++i) {
    const bool vowel = vowels.find(scalars[i]) != std::u32string::npos;
    if (vowel && !inVowel) ++groups;
    inVowel = vowel;
  }
  return groups;
}

TEST(SpanishStressReferenceTest, TheStressFallsWhereEspeakPutsItOnNearlyEveryWord) {
  std::ifstream reference(CORVANE_SPANISH_STRESS_REFERENCE);
  int words = 0;
  int agreeing = 0;
  for (std::string line; std::getline(reference, line);) {
    const auto tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string word = line.substr(0, tab);
    const std::string ours = SpanishG2P::phonemizeWord(word, SpanishG2P::Stress::primary);
    ++words;
    if (syllablesFromTheStress(ours) == syllablesFromTheStress(line.substr(tab + 1))) {
      ++agreeing;
    } else if (words - agreeing <= 10) {
      std::cout << word << ": " << ours << " / " << line.substr(tab + 1) << '\n';
    }
  }
  ASSERT_GT(words, 0);
  EXPECT_GE(agreeing * 100, words * 95) << agreeing << " of " << words << " agree";
}

}  // namespace spanish_stress_reference_test
}  // namespace corvane
