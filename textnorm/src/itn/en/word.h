#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace textnorm {

// Spelled letters with a number ("b twelve" → "b12") and a number with one punctuation mark
// after it ("twenty five." → "25 .").
std::optional<std::string> normalize_word(std::string_view text);

}  // namespace textnorm
