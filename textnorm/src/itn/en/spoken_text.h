#pragma once

#include <string>
#include <string_view>
#include <vector>

// Text helpers shared by the spoken-to-written classes: Unicode white space, word splitting and
// full lower-casing.
namespace textnorm {

// Byte length of the White_Space character that starts at `at`, or 0 when there is none.
std::size_t white_space_length(std::string_view text, std::size_t at);

std::string_view trim_white_space(std::string_view text);

// The words between runs of white space; no empty words.
std::vector<std::string_view> split_white_space(std::string_view text);

// Full Unicode lower-casing (root locale); ASCII text takes a fast path.
std::string lower_case(std::string_view text);

// True when the first code point of `text` is an upper-case letter.
bool starts_with_upper_case(std::string_view text);

// The words from `first` to `last` (exclusive) joined by single spaces.
std::string join_words(const std::vector<std::string_view>& words, std::size_t first,
                       std::size_t last);

bool contains(std::string_view text, std::string_view part);

}  // namespace textnorm
