#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/app_logger.h"
#include "engine/tts/frontend/phoneme_lexicon.h"

namespace corvane {

// English text to the IPA phonemes StyleTTS2 reads: normalized, split into words and
// punctuation, each word from the lexicon (spelled for known acronyms), else from the neural
// G2P model. A value; copies share the lexicon maps.
class StyleTTS2Phonemizer {
 public:
  // Asks the G2P model for a word's phoneme tokens; none when it has no answer. May throw.
  using GraphemeToPhoneme =
      std::function<std::optional<std::vector<std::string>>(std::string_view word)>;

  // Without a G2P function the process-wide English model is asked.
  StyleTTS2Phonemizer(std::shared_ptr<const PhonemeLexicon> wordToPhonemes,
                      std::shared_ptr<const PhonemeLexicon> caseSensitiveWordToPhonemes,
                      GraphemeToPhoneme graphemeToPhoneme = {});

  // Throws StyleTTS2Error phonemizationFailed when no word resolves.
  std::string phonemize(std::string_view text) const;
  std::vector<std::int32_t> phonemizeToTokenIds(std::string_view text) const;

  static std::vector<std::string> splitWords(std::string_view text);
  static std::string expandDiphthongs(std::string_view phonemes);

 private:
  std::optional<std::vector<std::string>> lexiconLookup(const std::string& word) const;
  std::optional<std::string> spellLetters(const std::string& word) const;

  AppLogger logger_{"StyleTTS2Phonemizer"};
  std::shared_ptr<const PhonemeLexicon> wordToPhonemes_;
  std::shared_ptr<const PhonemeLexicon> caseSensitiveWordToPhonemes_;
  GraphemeToPhoneme graphemeToPhoneme_;
};

}  // namespace corvane
