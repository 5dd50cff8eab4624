#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "textnorm/src/lib/tokenizer.h"

// Runs of number words that a sentence's spans must take whole or leave alone.
namespace textnorm {

// "o", "oh", "zero" and "one" to "nine", in any ASCII letter case.
bool is_digit_word(std::string_view word);

// Which tokens are digit words. A dictated number such as a telephone number is a run of them.
std::vector<bool> digit_word_tokens(const std::vector<SentenceToken>& tokens);

// Which tokens belong to a run of number words in which two tens words follow each other ("sixty
// sixty five"), in any ASCII letter case. Such a run is no one number, and where its words part
// is not known: it is read whole ("twenty twenty" as a year) or left as it was said.
std::vector<bool> tens_pair_run_tokens(const std::vector<SentenceToken>& tokens);

// Whether a span of tokens starts or ends inside a run of marked tokens: it would read part of
// the run and leave the rest ("5551 two three four", "60 sixty").
bool cuts_word_run(const std::vector<bool>& marked, std::size_t begin, std::size_t end);

}  // namespace textnorm
