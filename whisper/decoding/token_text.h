#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace larkspur {

class WhisperTokenizer;

// The text of one token, special tokens included.
std::string tokenText(const WhisperTokenizer& tokenizer, std::int64_t token);

// A special token's text without its delimiters: "en" for "<|en|>".
std::string specialTokenContent(const WhisperTokenizer& tokenizer, std::int64_t token);

// The text without the special-token delimiters ("<", "|" and ">") at either end.
std::string trimmingSpecialTokenDelimiters(std::string_view text);

}  // namespace larkspur
