#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace textnorm {

// A fixed abbreviation ("Dr." -> "doctor", "401(k)"), a written form with a reading of its own
// ("24/7" -> "twenty four seven") or dotted capital initials ("U.S.A." -> "USA").
std::optional<std::string> tn_whitelist(std::string_view span);

// Whether the span is a key whose letters are an everyday word and whose dot may as well end a
// sentence ("in.", "No."): at the end of a text it is read as the word and its full stop.
bool is_everyday_word_abbreviation(std::string_view span);

}  // namespace textnorm
