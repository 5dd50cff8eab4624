#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Raw English text to the spoken-form text the voice-cloning engine's G2P reads: ASCII
// punctuation, expanded abbreviations, and numbers, amounts, fractions, decimals, percentages
// and ordinals written as words. Pure functions over constant tables; safe on any thread.
namespace corvane::LuxTtsEnglishNormalizer {

std::string normalize(std::string_view text);
// The eight number passes alone: comma groups, pounds, dollars, fractions, decimals,
// percentages, ordinals, remaining digit runs.
std::string expandNumbers(std::string_view text);

std::string cardinalWords(std::int64_t n);
std::string ordinalWords(std::string_view cardinal);
// The year-aware reading of a bare number (1984 as "nineteen eighty-four"), with a space on
// either side.
std::string readNumber(std::int64_t n);
std::string fractionWords(std::int64_t numerator, std::int64_t denominator);
std::string dollarWords(std::string_view amount);

}  // namespace corvane::LuxTtsEnglishNormalizer
