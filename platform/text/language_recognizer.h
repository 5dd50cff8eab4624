#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::text {

// The language of the text's dominant script, for the scripts written without spaces between
// words: "ja" (Han with any kana, or kana), "zh" (Han alone), "th", "lo" and "my". None for text
// whose letters are mostly of another script, and for text without letters.
std::optional<std::string> dominantLanguage(std::string_view text);

}  // namespace platform::text
