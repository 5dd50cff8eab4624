#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/tts/frontend/japanese_phoneme_tokens.h"
#include "engine/tts/frontend/japanese_tokenizer.h"

namespace corvane {

// Japanese text to the phoneme string of the Kokoro engine's Japanese voice, over the dictionary
// and word list of one asset folder. One call at a time.
class JapaneseG2P {
 public:
  // Reads the MeCab dictionary and "ja_words.txt" from `directory`. Throws the dictionary's
  // KokoroAneError, or std::filesystem::filesystem_error when the word list cannot be read or is
  // not UTF-8.
  explicit JapaneseG2P(const std::filesystem::path& directory);

  // Never empty; throws KokoroAneError(inputProcessingFailed) for a blank text and for one that
  // yields no phonemes.
  std::string phonemize(std::string_view text);

  std::size_t dictionaryWordCount() const { return dictionaryWords_.size(); }

 private:
  std::mutex mutex_;
  JapaneseTokenizer tokenizer_;
  JapaneseDictionaryWords dictionaryWords_;
};

}  // namespace corvane
