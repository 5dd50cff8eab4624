#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "textnorm/src/lib/tokenizer.h"

namespace textnorm {

// "o", "oh", "zero" and "one" to "nine", in any ASCII letter case.
bool is_digit_word(std::string_view word);

// Which tokens are digit words.
std::vector<bool> digit_word_tokens(const std::vector<SentenceToken>& tokens);

// A dictated number such as a telephone number is a run of digit words; a span of tokens that
// starts or ends inside such a run would read part of it and leave the rest ("5551 two three
// four").
bool cuts_digit_word_run(const std::vector<bool>& digit_words, std::size_t begin, std::size_t end);

}  // namespace textnorm
