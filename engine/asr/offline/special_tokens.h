#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The models' special tokens are written "<|name|>" with no bar inside the name.

// The names of every special token of `text`, in order, duplicates kept.
std::vector<std::string> specialTokenNames(std::string_view text);
// `text` with every special token removed and nothing else changed.
std::string withoutSpecialTokens(std::string_view text);

}  // namespace corvane
