#include "engine/tts/frontend/japanese_g2p.h"

#include "engine/tts/frontend/japanese_mecab_dictionary.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "platform/text/characters.h"
#include "platform/text/text_file.h"

namespace corvane {

JapaneseG2P::JapaneseG2P(const std::filesystem::path& directory)
    : tokenizer_(std::make_shared<const JapaneseMecabDictionary>(directory)),
      dictionaryWords_(JapaneseDictionaryWords::fromText(
          platform::text::readTextFile(directory / "ja_words.txt"))) {}

std::string JapaneseG2P::phonemize(std::string_view text) {
  const std::lock_guard lock(mutex_);
  const std::string_view trimmed = platform::text::trimmingWhitespace(text);
  if (trimmed.empty()) {
    throw KokoroAneError::inputProcessingFailed("Japanese G2P received empty text.");
  }
  std::string phonemes = JapaneseCutlet::phonemize(trimmed, tokenizer_, dictionaryWords_);
  if (phonemes.empty()) {
    throw KokoroAneError::inputProcessingFailed("Japanese G2P produced no phonemes for '" +
                                                std::string(text) + "'.");
  }
  return phonemes;
}

}  // namespace corvane
