#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/tts/frontend/japanese_cutlet.h"

namespace corvane {

class JapaneseTokenizer;

// The words of ja_words.txt: runs of dictionary words pronounced and spaced as one word.
class JapaneseDictionaryWords {
 public:
  JapaneseDictionaryWords() = default;
  explicit JapaneseDictionaryWords(const std::vector<std::string>& words);

  // Lines end at LF, CR, CR LF, VT, FF, NEL, U+2028 and U+2029; each is trimmed of spaces and
  // tabs; empty lines are skipped.
  static JapaneseDictionaryWords fromText(std::string_view text);

  bool contains(const std::string& word) const { return words_.contains(word); }
  // No listed word is longer, so no longer run of words can match one.
  std::size_t longestBytes() const { return longestBytes_; }
  std::size_t size() const { return words_.size(); }

 private:
  std::unordered_set<std::string> words_;
  std::size_t longestBytes_ = 0;
};

namespace JapaneseCutlet {

// One output word: its phonemes, and whether a space follows it.
struct Token {
  std::string surface;
  bool space = false;

  bool operator==(const Token&) const = default;
};

// The phoneme string of a text: prepared, segmented, grouped by the word list, mapped to phonemes
// and spaced. Empty for an empty text; never fails.
std::string phonemize(std::string_view text, const JapaneseTokenizer& tokenizer,
                      const JapaneseDictionaryWords& dictionaryWords);

std::vector<Token> phonemeTokens(const std::vector<Word>& words,
                                 const JapaneseDictionaryWords& dictionaryWords);
Word mergeWords(const std::vector<Word>& words, std::size_t begin, std::size_t end);
// Lets the glottal stop of っ stick to its neighbouring word.
std::string attachSokuon(std::string_view text);

}  // namespace JapaneseCutlet

}  // namespace corvane
