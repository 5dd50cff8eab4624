#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error/error.h"

namespace corvane {

// Token id to piece, as the decoder and the text assembly read it. Pieces are kept as written,
// the word-start marker "▁" included; ids need not be contiguous. The key type is the one the
// engine's script filter and sentence-end lookup take.
using ParakeetVocabulary = std::map<int, std::string>;

enum class ParakeetVocabularyErrorKind {
  // Not JSON, or JSON whose top level is neither an array nor an object.
  malformedJson,
  // An array or object that is not a vocabulary (a non-string piece).
  unexpectedFormat,
};

class ParakeetVocabularyError : public platform::KindedError<ParakeetVocabularyErrorKind> {
 public:
  using KindedError::KindedError;
};

// Reads a vocabulary file's text, in one of two shapes: an array of strings (id = position) or
// an object of strings keyed by decimal ids. A key that is not a signed decimal integer ("+" or
// "-", then digits only) or lies outside the id range is skipped; when two keys read as the same
// id, the later one wins. Throws ParakeetVocabularyError.
ParakeetVocabulary parseParakeetVocabulary(std::string_view json);

// The id a vocabulary object key names: an optional sign and one or more ASCII digits, nothing
// else, within the 64-bit signed range.
std::optional<std::int64_t> parseTokenIdKey(std::string_view key);

}  // namespace corvane
