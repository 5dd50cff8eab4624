#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

// Part-of-speech tagging of text, in the lexical classes of the natural-language framework.
namespace platform::text {

enum class NLTag {
  noun,
  verb,
  adjective,
  adverb,
  pronoun,
  determiner,
  preposition,
  conjunction,
  number,
  punctuation,
  otherWord,
};

class NLTagger {
 public:
  virtual ~NLTagger() = default;

  virtual void setString(std::string text) = 0;
  // The class of the word unit (a word, a number or a punctuation mark) that holds the byte at
  // `offset` of the text; none where no unit is, such as in white space.
  virtual std::optional<NLTag> lexicalClassAt(std::size_t offset) const = 0;
};

// The tagger with the lexical-class scheme.
std::unique_ptr<NLTagger> makeLexicalClassTagger();

}  // namespace platform::text
