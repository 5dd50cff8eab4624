#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

// A JSON object of token string to integer id, in file order. Throws the JSON reader's error,
// or ChatterboxError(malformedAsset) naming the file when it is not an object or an id is not
// an integer.
std::vector<std::pair<std::string, std::int64_t>> readTokenIdObject(
    const std::filesystem::path& file);

// The whole file as bytes; throws the file system's error.
std::string readTokenizerText(const std::filesystem::path& file);

// The first character (grapheme cluster) upper-cased when it is a lower-case letter.
std::string capitalizedFirstLetter(std::string_view text);

// The text's white-space runs (line breaks included) collapsed to single spaces, none at the ends.
std::string collapsedWhitespace(std::string_view text);

// Every occurrence of `from` replaced by `to`, left to right.
void replaceEvery(std::string& text, std::string_view from, std::string_view to);

}  // namespace corvane
