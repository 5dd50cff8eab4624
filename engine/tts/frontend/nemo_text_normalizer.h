#pragma once

#include <optional>
#include <string>
#include <string_view>

// Written-to-spoken normalization of a text by the text-normalization library's grammars of one
// language; a text the library cannot normalize passes through.
namespace corvane::NemoTextNormalizer {

enum class Language { english, mandarin, japanese, french, spanish, german, hindi };

// The two-letter code the library takes ("zh" for mandarin), and the language of a code.
std::string_view code(Language language);
std::optional<Language> languageFromCode(std::string_view code);

// Never fails. NUL characters are dropped before anything else: the library would end the text
// at the first one.
std::string normalize(std::string_view text, Language language);

}  // namespace corvane::NemoTextNormalizer
