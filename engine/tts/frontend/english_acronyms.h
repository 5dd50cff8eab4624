#pragma once

#include <set>
#include <string>
#include <string_view>

namespace corvane::EnglishTextNormalizer {

// Upper-case words the phonemizers always read letter by letter, whatever the lexicon says.
// Membership is exact: "us" and "Ai" are words, not these.
const std::set<std::string, std::less<>>& spelledAcronyms();

// Two to five upper-case ASCII letters: a shape the phonemizers spell when no lexicon knows it.
bool isAcronym(std::string_view word);

}  // namespace corvane::EnglishTextNormalizer
