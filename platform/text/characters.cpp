#include "platform/text/characters.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>

#include "platform/text/icu_strings.h"

namespace platform::text {
namespace {

bool isHorizontalWhitespaceScalar(UChar32 scalar) {
  return scalar == '\t' || u_charType(scalar) == U_SPACE_SEPARATOR;
}

bool isWhitespaceScalar(UChar32 scalar) {
  return scalar >= 0 && u_hasBinaryProperty(scalar, UCHAR_WHITE_SPACE);
}

template <typename Predicate>
std::string_view trimming(std::string_view text, Predicate isTrimmed) {
  const auto length = static_cast<int32_t>(text.size());
  int32_t start = 0;
  while (start < length) {
    int32_t next = start;
    UChar32 scalar = 0;
    U8_NEXT(text.data(), next, length, scalar);
    if (!isTrimmed(scalar)) break;
    start = next;
  }
  int32_t end = length;
  while (end > start) {
    int32_t previous = end;
    UChar32 scalar = 0;
    U8_PREV(text.data(), start, previous, scalar);
    if (!isTrimmed(scalar)) break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

}  // namespace

std::string_view trimmingWhitespace(std::string_view text) {
  return trimming(text, isWhitespaceScalar);
}

std::string_view trimmingHorizontalWhitespace(std::string_view text) {
  return trimming(text, isHorizontalWhitespaceScalar);
}

namespace {

// The clusters of `text` by ICU's character break rules, appended to `result`.
void appendIcuGraphemes(std::string_view text, std::vector<std::string_view>& result) {
  UErrorCode status = U_ZERO_ERROR;
  // Iterators are cheap to clone and not safe to share, so each call works on its own.
  static const std::unique_ptr<icu::BreakIterator> prototype(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  std::unique_ptr<icu::BreakIterator> iterator(prototype ? prototype->clone() : nullptr);
  UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  if (!iterator || U_FAILURE(status)) {
    utext_close(utext);
    // Without break rules every byte sequence of one scalar counts as a character.
    const auto length = static_cast<int32_t>(text.size());
    int32_t index = 0;
    while (index < length) {
      const int32_t start = index;
      U8_FWD_1(text.data(), index, length);
      result.push_back(
          text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(index - start)));
    }
    return;
  }
  iterator->setText(utext, status);
  int32_t start = iterator->first();
  for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE;
       start = end, end = iterator->next()) {
    result.push_back(
        text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
  }
  utext_close(utext);
}

bool isAscii(char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; }

// Between two ASCII characters there is always a cluster boundary, CR LF aside: no ASCII
// character extends, joins, prepends or is a regional indicator.
bool breaksBetween(std::string_view text, std::size_t at) {
  return isAscii(text[at - 1]) && isAscii(text[at]) && !(text[at - 1] == '\r' && text[at] == '\n');
}

}  // namespace

std::vector<std::string_view> graphemes(std::string_view text) {
  std::vector<std::string_view> result;
  // ASCII, most of any text, is cut byte by byte; the rules run only on the stretches between
  // two sure boundaries that hold anything else (or CR LF), which they cut as in the whole text.
  std::size_t index = 0;
  while (index < text.size()) {
    if (index + 1 == text.size() ? isAscii(text[index]) : breaksBetween(text, index + 1)) {
      result.push_back(text.substr(index, 1));
      ++index;
      continue;
    }
    std::size_t end = index + 1;
    while (end < text.size() && !breaksBetween(text, end)) ++end;
    appendIcuGraphemes(text.substr(index, end - index), result);
    index = end;
  }
  return result;
}

std::size_t characterCount(std::string_view text) { return graphemes(text).size(); }

std::string precomposed(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::string(text);
  const icu::UnicodeString composed = nfc->normalize(toUnicode(text), status);
  if (U_FAILURE(status)) return std::string(text);
  return toUtf8(composed);
}

bool isLetter(std::string_view character) {
  const UChar32 scalar = firstScalar(character);
  return scalar >= 0 && u_hasBinaryProperty(scalar, UCHAR_ALPHABETIC);
}

bool isWhitespace(std::string_view character) {
  const UChar32 scalar = firstScalar(character);
  return scalar >= 0 && u_hasBinaryProperty(scalar, UCHAR_WHITE_SPACE);
}

bool isPunctuation(std::string_view character) {
  const UChar32 scalar = firstScalar(character);
  return scalar >= 0 && (U_GET_GC_MASK(scalar) & U_GC_P_MASK) != 0;
}

bool isLettersAndMarksOnly(std::string_view character) {
  if (character.empty()) return false;
  const auto length = static_cast<int32_t>(character.size());
  for (int32_t index = 0; index < length;) {
    UChar32 scalar = 0;
    U8_NEXT(character.data(), index, length, scalar);
    if (scalar < 0 || (U_GET_GC_MASK(scalar) & (U_GC_L_MASK | U_GC_M_MASK)) == 0) return false;
  }
  return true;
}

bool isLineBreak(std::string_view character) {
  const UChar32 scalar = firstScalar(character);
  return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 ||
         scalar == 0x2029;
}

std::string currentLocaleLanguageCode() { return icu::Locale::getDefault().getLanguage(); }

}  // namespace platform::text
