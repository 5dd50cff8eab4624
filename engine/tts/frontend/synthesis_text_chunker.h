#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

using ChunkBreakCharacters = std::set<std::string, std::less<>>;

// The characters after which a cut is welcome: , . ; : ! ? … —
const ChunkBreakCharacters& defaultChunkBreakCharacters();

// Cuts `text` into trimmed, non-empty pieces of at most `maxLength` units each (before
// trimming), in text order, cutting after the last whitespace or break character of each
// window and hard at the window's end when it has none. A unit is a character, or a Unicode
// scalar when `countsScalars` is set. Throws std::invalid_argument for a maximum below 1.
std::vector<std::string> chunkText(std::string_view text, int maxLength,
                                   const ChunkBreakCharacters& breakCharacters, bool countsScalars);

}  // namespace corvane
