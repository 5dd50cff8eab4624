#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace textnorm {

// The ordinal of the words of a cardinal number: "twenty one" -> "twenty first",
// "zero" -> "zeroth".
std::string ordinalize_words(std::string_view words);

std::string ordinal_words(std::int64_t value);

// A written ordinal such as 21st or 1,000th; a suffix the number does not call for is read
// apart ("one th").
std::optional<std::string> tn_ordinal(std::string_view span);

}  // namespace textnorm
