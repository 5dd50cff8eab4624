#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "textnorm/src/lib/lowercase.h"
#include "textnorm/src/lib/whitespace.h"

// Text helpers shared by the spoken-to-written classes, beside the library's white space and
// lower-casing.
namespace textnorm {

// True when the first code point of `text` is an upper-case letter.
bool starts_with_upper_case(std::string_view text);

// The words from `first` to `last` (exclusive) joined by single spaces.
std::string join_words(const std::vector<std::string_view>& words, std::size_t first,
                       std::size_t last);

bool contains(std::string_view text, std::string_view part);

// The longest word `first_word_may_be` and `last_word_may_be` let their test judge.
inline constexpr std::size_t kLongestJudgedWord = 24;

// Whether the first or last word of `text`, lower-cased, may be one that `accepts` takes: the
// cheap test a class makes before it lower-cases and splits a whole span it is offered. A word
// with other than ASCII bytes is left to the class (Unicode lower-casing may change it), so these
// answer true; a word longer than kLongestJudgedWord answers false, so `accepts` must take no such
// word.
bool first_word_may_be(std::string_view text, bool (*accepts)(std::string_view word));
bool last_word_may_be(std::string_view text, bool (*accepts)(std::string_view word));

}  // namespace textnorm
