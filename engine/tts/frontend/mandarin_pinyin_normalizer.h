#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::MandarinPinyinNormalizer {

// One pinyin syllable: the toneless spelling (v for ü) and the tone, 1 to 4, 5 for neutral.
struct Syllable {
  std::string base;
  int tone = 5;
  bool erhua = false;
  bool isErhuaSuffix = false;
  bool operator==(const Syllable&) const = default;
};

// Tone marks on the vowels (zhōng); never fails, copies what it does not know.
Syllable parseToneMarked(std::string_view syllable);
// A trailing tone digit (zhong1); none for anything that is not a syllable of a to z and ü.
std::optional<Syllable> parseNumbered(std::string_view syllable);

}  // namespace corvane::MandarinPinyinNormalizer
