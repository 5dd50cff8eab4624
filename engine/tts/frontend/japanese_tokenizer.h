#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class JapaneseMecabDictionary;

// Splits Japanese text into words with their readings the way MeCab does with a compiled
// dictionary: the cheapest path, by word and connection costs, through a lattice of dictionary
// words and unknown-word candidates. A value over a shared read-only dictionary; calls keep their
// working state to themselves, so any number may run at once.
class JapaneseTokenizer {
 public:
  struct Word {
    std::string surface;
    std::string pron;  // the dictionary's pronunciation; empty for unknown words
    std::string kana;  // the dictionary's reading; empty for unknown words
    int charType = 0;  // the category of the word's first character
    bool isUnknown = false;

    bool operator==(const Word&) const = default;
  };

  explicit JapaneseTokenizer(std::shared_ptr<const JapaneseMecabDictionary> dictionary);

  // The words in text order. White space is never part of a word; a text whose end no path
  // reaches gives no words.
  std::vector<Word> tokenize(std::string_view text) const;

  const JapaneseMecabDictionary& dictionary() const { return *dictionary_; }

 private:
  std::shared_ptr<const JapaneseMecabDictionary> dictionary_;
};

}  // namespace corvane
