#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace textnorm {

// Written text to its spoken form through the compiled grammars of one language: "en", "zh",
// "ja", "fr", "es", "de" or "hi"; none for another code. The text must be UTF-8; long text is
// normalized in pieces cut at sentence ends, so memory stays bounded.
std::optional<std::string> normalize_language(std::string_view text, std::string_view lang);

}  // namespace textnorm
