#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct KokoroAneLexicon;

// French phoneme strings and the French text pipeline of the Kokoro front end: stress marks and
// the corrections every pronunciation not from the lexicon gets, word pronunciation from a
// caller's lookup, liaison, and the pipeline that turns a text into one phoneme string.
// Positions in phoneme strings count Unicode scalars.
namespace FrenchPhonology {

enum class Stress { primary, secondary, none };

// What a lookup found: a lexicon entry with its h-aspiré flag, or a raw pronunciation (the
// special-word table, a fallback's answer) still to be corrected.
struct Pronunciation {
  enum class Source { lexicon, raw };
  Source source;
  std::string phonemes;
  bool hAspire = false;
};
using PronunciationLookup = std::function<std::optional<Pronunciation>(const std::string& word)>;

struct Token {
  std::string text;
  bool isWord = false;
  bool spaceBefore = false;
  bool operator==(const Token&) const = default;
};

struct OutputEntry {
  bool isWord = false;
  std::string phonemes;
  bool spaceBefore = false;
};

// Phoneme strings.
int stressIndex(std::u32string_view scalars);
std::string applyStress(std::string_view phonemes, Stress mode);
std::string stripStress(std::string_view phonemes);
std::optional<char32_t> firstPhoneme(std::string_view phonemes);
std::optional<std::size_t> lastPhonemeIndex(std::string_view phonemes);
bool containsScalar(std::string_view text, char32_t scalar);
std::vector<std::string> captures(std::string_view text, std::string_view pattern);
bool isVowel(char32_t scalar);
bool isConsonant(char32_t scalar);
// `word` is the written, lower-cased word the phonemes belong to; it may be empty.
std::string correctPhonemes(std::string_view phonemes, std::string_view word);

// Words.
std::optional<Pronunciation> lookupPronunciation(const std::string& word,
                                                 const KokoroAneLexicon& lexicon);
std::pair<std::string, bool> pronounceWord(const std::string& word, Stress mode,
                                           const PronunciationLookup& lookup);
std::vector<std::string> splitWordParts(std::string_view word);
bool isAcronym(std::string_view token);
std::string spellLetters(std::string_view word);

// Liaison: the word's phonemes as spoken before a vowel.
std::string liaisonForm(std::string_view word, std::string_view phonemes);

// The text pipeline.
std::string phonemize(std::string_view text, const KokoroAneLexicon& lexicon,
                      const PronunciationLookup& lookup);
std::vector<Token> tokenize(std::string_view text);
std::optional<std::pair<std::size_t, std::string>> matchPhrase(const std::vector<Token>& tokens,
                                                               std::size_t index);
std::string joinOutput(const std::vector<OutputEntry>& entries);

}  // namespace FrenchPhonology

}  // namespace corvane
