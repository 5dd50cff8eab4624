#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The kana side of the Japanese front end: readings in hiragana to phonemes kana by kana, the
// reading of numbers, and the text preparation before segmentation.
namespace JapaneseCutlet {

// One segmented word: as written, its reading in hiragana, and its character category (3
// symbols, 6 dictionary words and hiragana).
struct Word {
  std::string surface;
  std::string hira;
  int charType = 0;
};

// Kana to phonemes.
std::string toHiragana(std::string_view reading);
std::string wordPhonemes(const Word& word);
std::string mapKana(std::optional<std::string_view> previous, std::string_view current,
                    std::optional<std::string_view> next);
std::optional<std::string> addDakuten(std::string_view kana);

// Numbers and text preparation.
std::string normalizeText(std::string_view text);
std::string prepareText(std::string_view text);
std::string numberKana(std::string_view digits);
using Digits = std::vector<std::string>;
std::string readDigits(const Digits& digits);
std::string readTwoDigits(const Digits& digits);
std::string readThreeDigits(const Digits& digits);
std::string readFourDigits(const Digits& digits, bool plainThousand);
std::string readLargeNumber(const Digits& digits);
bool isDecimalDigit(std::string_view character);

}  // namespace JapaneseCutlet

}  // namespace corvane
