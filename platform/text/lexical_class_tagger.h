#pragma once

#include <string>
#include <vector>

#include "platform/text/nl_tagger.h"

namespace platform::text {

// English lexical classes from word lists and the word before: closed classes (articles,
// pronouns, prepositions, auxiliaries) by list, an open word after an article or possessive as a
// noun, after "to", a subject pronoun or an auxiliary as a verb, "-ly" words as adverbs. An open
// word without such a clue is `otherWord`: a word spoken on its own, such as a dictated
// punctuation name, is then not taken for a noun.
class LexicalClassTagger : public NLTagger {
 public:
  void setString(std::string text) override;
  std::optional<NLTag> lexicalClassAt(std::size_t offset) const override;

 private:
  struct WordUnit {
    std::size_t begin;
    std::size_t end;
    NLTag tag;
  };

  std::string text_;
  std::vector<WordUnit> units_;
};

}  // namespace platform::text
