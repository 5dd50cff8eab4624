#include "platform/text/text_case.h"

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "platform/text/icu_strings.h"

namespace platform::text {
namespace {

bool isSingleScalar(std::string_view text) {
  if (text.empty()) return false;
  int32_t index = 0;
  U8_FWD_1(text.data(), index, static_cast<int32_t>(text.size()));
  return static_cast<std::size_t>(index) == text.size();
}

}  // namespace

std::string lowercased(std::string_view text) {
  // ASCII maps letter by letter in every locale this layer uses (the root one); the hot callers
  // compare short English words.
  if (std::all_of(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string lowered(text);
    for (char& c : lowered) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
  }
  icu::UnicodeString value = toUnicode(text);
  return toUtf8(value.toLower(icu::Locale::getRoot()));
}

std::string uppercased(std::string_view text) {
  icu::UnicodeString value = toUnicode(text);
  return toUtf8(value.toUpper(icu::Locale::getRoot()));
}

std::string foldedCaseAndDiacritics(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return lowercased(text);
  const icu::UnicodeString decomposed = nfd->normalize(toUnicode(text), status);
  icu::UnicodeString stripped;
  for (int32_t index = 0; index < decomposed.length();) {
    const UChar32 scalar = decomposed.char32At(index);
    if (u_charType(scalar) != U_NON_SPACING_MARK) stripped.append(scalar);
    index += U16_LENGTH(scalar);
  }
  stripped.foldCase();
  const icu::UnicodeString composed = nfc->normalize(stripped, status);
  return toUtf8(U_FAILURE(status) ? stripped : composed);
}

bool isCased(std::string_view character) {
  if (isSingleScalar(character)) {
    const UChar32 scalar = firstScalar(character);
    if (scalar >= 0 && u_hasBinaryProperty(scalar, UCHAR_CASED)) return true;
  }
  return lowercased(character) != character || uppercased(character) != character;
}

bool isUppercase(std::string_view character) {
  if (isSingleScalar(character)) {
    const UChar32 scalar = firstScalar(character);
    if (scalar >= 0 && u_hasBinaryProperty(scalar, UCHAR_UPPERCASE)) return true;
  }
  return uppercased(character) == character && isCased(character);
}

}  // namespace platform::text
