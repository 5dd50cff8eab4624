#pragma once

#include <unicode/umachine.h>
#include <unicode/unistr.h>

#include <string>
#include <string_view>

// Conversions between our UTF-8 strings and ICU's, for the ICU-backed parts of this layer only:
// ICU headers stay out of the layer's public headers.
namespace platform::text {

// An ill-formed byte sequence becomes U+FFFD.
icu::UnicodeString toUnicode(std::string_view text);

std::string toUtf8(const icu::UnicodeString& text);

// The first code point of `text`; negative for an empty text or an ill-formed first sequence.
UChar32 firstScalar(std::string_view text);

}  // namespace platform::text
