#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace textnorm {

// A rule class: the rewrite of a span of text, or none when the class does not read it.
using NormalizationClass = std::optional<std::string> (*)(std::string_view text);

// When the spoken-to-written sentence cascade offers a span to a class.
enum class ItnSentenceCondition {
  always,
  grouped_numbers,  // only with the grouped number option
  not_bare_second,  // not for the single word "second" when it is to stay a word
  plain_numbers,    // only without grouped numbers
};

struct ItnSentenceClass {
  NormalizationClass normalize;
  ItnSentenceCondition condition;
};

struct ItnSentenceOptions {
  bool grouped_numbers = false;
  bool second_as_word = false;
};

}  // namespace textnorm
