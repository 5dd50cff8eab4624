#pragma once

#include <string>
#include <string_view>
#include <vector>

// Character-level helpers of the English G2P. Its symbols and words are compared one Unicode
// scalar at a time, as its tables are written.
namespace corvane::LuxTtsG2pText {

inline constexpr std::string_view primaryStress = "ˈ";
inline constexpr std::string_view secondaryStress = "ˌ";

// The UTF-8 text of each scalar, in order (an invalid byte stands alone).
std::vector<std::string_view> scalars(std::string_view text);
char32_t firstScalar(std::string_view text);
std::string_view lastScalar(std::string_view text);
std::string_view withoutLastScalar(std::string_view text);
std::size_t scalarCount(std::string_view text);

bool isVowel(std::string_view symbol);
bool isUnicodeLetter(char32_t scalar);  // general categories L and M
bool isAlphabetic(char32_t scalar);
bool isDecimalDigit(char32_t scalar);
bool isUppercase(char32_t scalar);
bool isLowercase(char32_t scalar);
bool isSpace(char32_t scalar);  // white space and line breaks

std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);
bool contains(std::string_view text, std::string_view part);

// The first symbol that is not a stress mark; empty when there is none.
std::string_view firstPhoneme(std::string_view pronunciation);

}  // namespace corvane::LuxTtsG2pText
