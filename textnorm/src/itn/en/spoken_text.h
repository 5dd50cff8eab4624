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

}  // namespace textnorm
