#pragma once

#include <string>
#include <string_view>

// Case mapping and folding of UTF-8 text by the Unicode rules, independent of the user's locale.
namespace platform::text {

std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

// Folded for comparison that ignores letter case and diacritics ("Ñ" and "n" fold alike): the
// text is decomposed, its combining marks dropped, case-folded and composed again.
std::string foldedCaseAndDiacritics(std::string_view text);

// Properties of one user-perceived character (a grapheme cluster), as the text steps read them.
// Cased: it changes under upper- or lower-casing. Upper case: a cased character that upper-casing
// leaves alone, or a single upper-case scalar.
bool isCased(std::string_view character);
bool isUppercase(std::string_view character);

}  // namespace platform::text
