#include "engine/tts/frontend/english_acronyms.h"

#include <algorithm>

namespace corvane::EnglishTextNormalizer {

const std::set<std::string, std::less<>>& spelledAcronyms() {
  static const std::set<std::string, std::less<>> words{"AI", "US"};
  return words;
}

bool isAcronym(std::string_view word) {
  // Every character must be a single ASCII byte, so counting bytes counts characters: a
  // combining mark or any other non-ASCII scalar fails the letter test anyway.
  if (word.size() < 2 || word.size() > 5) return false;
  return std::all_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace corvane::EnglishTextNormalizer
