#pragma once

#include <string>
#include <string_view>

// English text rewritten for speech before it is phonemized: roman numerals in parentheses and
// as list markers, then the text-normalization library's English grammars, and when those leave
// the text as it was, passes for clock times, decades, decimals, ordinals, leading zeros, years
// and plain numbers.
namespace corvane::EnglishTextNormalizer {

// Never fails; may be called from any thread. NUL characters are dropped before anything else:
// the library would end the text at the first one.
std::string normalize(std::string_view text);

}  // namespace corvane::EnglishTextNormalizer
