#pragma once

#include <string>
#include <string_view>

namespace textnorm {

// Written text to its spoken form through the compiled grammars of one language, loading them
// on first use. Throw GrammarLoadError only if the embedded grammars are damaged.
std::string normalize_en(std::string_view text);
std::string normalize_zh(std::string_view text);
std::string normalize_ja(std::string_view text);
std::string normalize_fr(std::string_view text);
std::string normalize_es(std::string_view text);
std::string normalize_de(std::string_view text);
std::string normalize_hi(std::string_view text);

}  // namespace textnorm
