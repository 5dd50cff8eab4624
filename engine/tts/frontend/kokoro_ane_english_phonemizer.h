#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/tts/frontend/phoneme_lexicon.h"

namespace corvane {

// Turns English text into the phoneme string the Kokoro and Paradee acoustic models read:
// words' phonemes separated by one space, allowed punctuation attached to the word before it.
// Pronunciations come from the custom lexicon, the two lexicon maps, letter spelling, the
// possessive and compound rules and, last, the neural grapheme-to-phoneme model. Immutable;
// words are resolved one after another in text order.
class KokoroAneEnglishPhonemizer {
 public:
  // The neural fallback: a lookup key to its phoneme symbols, or none. Throws what the model
  // throws.
  using GraphemeToPhoneme =
      std::function<std::optional<std::vector<std::string>>(std::string_view key)>;

  // Without `graphemeToPhoneme` the shared English G2P model is asked.
  KokoroAneEnglishPhonemizer(std::shared_ptr<const PhonemeLexicon> wordToPhonemes,
                             std::shared_ptr<const PhonemeLexicon> caseSensitiveWordToPhonemes,
                             const std::map<std::string, std::string>& customLexicon,
                             const std::set<std::string>& allowedPunctuation,
                             GraphemeToPhoneme graphemeToPhoneme = {});

  // Throws KokoroAneError::inputProcessingFailed for a text that is empty after trimming or
  // yields no phonemes at all, and passes the G2P model's errors on.
  std::string phonemize(std::string_view text) const;

  // The word lower-cased, keeping only letters, marks, decimal digits and the apostrophe.
  static std::string lookupKey(std::string_view word);

  // The steps phonemize is made of, exposed for the engines that phonemize word by word.
  static std::string normalizeApostrophes(std::string_view text);
  static std::vector<std::string> tokenize(std::string_view text);

 private:
  std::optional<std::string> resolveWord(std::string_view word, bool allowG2P, int depth) const;
  std::optional<std::string> lexiconPhonemes(std::string_view word) const;
  std::optional<std::string> customPhonemes(std::string_view word) const;
  std::optional<std::string> spellLetters(std::string_view word) const;
  std::optional<std::string> neuralPhonemes(const std::string& key) const;

  std::shared_ptr<const PhonemeLexicon> wordToPhonemes_;
  std::shared_ptr<const PhonemeLexicon> caseSensitiveWordToPhonemes_;
  std::map<std::string, std::string, std::less<>> customLexicon_;
  std::set<std::string, std::less<>> allowedPunctuation_;
  GraphemeToPhoneme graphemeToPhoneme_;
};

}  // namespace corvane
