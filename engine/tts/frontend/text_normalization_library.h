#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// The two calls of the text-normalization library that the synthesis normalizers make, as
// pointers, so that a test can stand in for the library and count what it hands out.
struct TextNormalizationLibrary {
  char* (*tnLanguage)(const char* text, const char* language) = nullptr;
  void (*freeString)(char* text) = nullptr;
};

namespace TextNormalizationLibraries {

// The library itself, unless a test bound another.
const TextNormalizationLibrary& bound();
// Binds `library` (which must outlive the binding) for the whole process; null restores the
// library itself.
void bind(const TextNormalizationLibrary* library);

// The written-to-spoken form of `text` by the grammars of `language`, or none when the library
// has none to give. Every result the library hands out is released here, once, after copying.
// The library reads a NUL-terminated string: the caller removes NUL characters first.
std::optional<std::string> spokenForm(std::string_view text, std::string_view language);

// `text` without U+0000, which would otherwise end the text handed to the library.
std::string withoutNulCharacters(std::string_view text);

}  // namespace TextNormalizationLibraries

}  // namespace corvane
