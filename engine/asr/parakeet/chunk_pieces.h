#pragma once

#include <string_view>

// How the chunked path reads vocabulary pieces.
namespace corvane::chunk_pieces {

// Starts with the word-start marker "▁" or a space.
bool startsWord(std::string_view piece);
// Non-empty and made only of punctuation (general category P) and symbols (category S).
bool isPurePunctuation(std::string_view piece);
// The piece without one leading word-start marker or space.
std::string_view droppingWordStart(std::string_view piece);
// The text without leading and trailing punctuation, space separators and tabs.
std::string_view trimmingPunctuationAndSpaces(std::string_view text);

}  // namespace corvane::chunk_pieces
