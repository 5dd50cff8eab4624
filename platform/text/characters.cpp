#include "platform/text/characters.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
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

// Iterators are not safe to share, and cloning one costs more than cutting a short text, so each
// thread keeps its own.
icu::BreakIterator* threadCharacterIterator() {
  static const std::unique_ptr<icu::BreakIterator> prototype = [] {
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<icu::BreakIterator>(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  }();
  thread_local const std::unique_ptr<icu::BreakIterator> iterator(prototype ? prototype->clone()
                                                                            : nullptr);
  return iterator.get();
}

// The clusters of `text` by ICU's character break rules, appended to `result`.
void appendIcuGraphemes(std::string_view text, std::vector<std::string_view>& result) {
  UErrorCode status = U_ZERO_ERROR;
  icu::BreakIterator* iterator = threadCharacterIterator();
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

std::size_t icuGraphemeCount(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  icu::BreakIterator* iterator = threadCharacterIterator();
  UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  std::size_t count = 0;
  if (!iterator || U_FAILURE(status)) {
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t index = 0; index < length; ++count) U8_FWD_1(text.data(), index, length);
  } else {
    iterator->setText(utext, status);
    iterator->first();
    while (iterator->next() != icu::BreakIterator::DONE) ++count;
  }
  utext_close(utext);
  return count;
}

// The scalar at `offset` (a negative value for bytes that are no UTF-8), and where the next one
// starts.
UChar32 scalarAt(std::string_view text, std::size_t& offset) {
  const auto byte = static_cast<unsigned char>(text[offset]);
  if (byte < 0x80) {
    ++offset;
    return byte;
  }
  const auto length = static_cast<int32_t>(text.size());
  auto index = static_cast<int32_t>(offset);
  UChar32 scalar = 0;
  U8_NEXT(text.data(), index, length, scalar);
  offset = static_cast<std::size_t>(index);
  return scalar;
}

// Whether the character break rules surely put a boundary between `before` and `after`: after a
// control or a line feed always, after a carriage return unless a line feed follows, and after
// any other character of no special class (no mark, joiner, prepended mark, regional indicator,
// jamo or pictograph) unless what follows attaches to it. Anything else, and bytes that are no
// UTF-8, is left to the rules.
bool surelyBreaksBetween(UChar32 before, UChar32 after) {
  if (before < 0) return false;
  const auto breakClass = [](UChar32 c) {
    if (c < 0x80) {
      if (c == '\r') return U_GCB_CR;
      if (c == '\n') return U_GCB_LF;
      return c < 0x20 || c == 0x7F ? U_GCB_CONTROL : U_GCB_OTHER;
    }
    return static_cast<UGraphemeClusterBreak>(
        u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK));
  };
  const UGraphemeClusterBreak first = breakClass(before);
  if (first == U_GCB_CONTROL || first == U_GCB_LF) return true;
  if (first == U_GCB_CR) return after != '\n';
  if (first != U_GCB_OTHER) return false;
  if (before >= 0x80 && u_hasBinaryProperty(before, UCHAR_EXTENDED_PICTOGRAPHIC)) return false;
  if (after < 0x80) return after >= 0;
  const UGraphemeClusterBreak second = breakClass(after);
  return second != U_GCB_EXTEND && second != U_GCB_ZWJ && second != U_GCB_SPACING_MARK;
}

// Calls `single(offset, size)` for each character that is one scalar between two sure
// boundaries, and `stretch(offset, size)` for each stretch between sure boundaries that holds
// more, which the rules then cut exactly as in the whole text: a sure boundary is one whatever
// precedes or follows it. Either returns false to stop the walk there.
template <typename Single, typename Stretch>
void forEachClusterStretch(std::string_view text, Single single, Stretch stretch) {
  std::size_t start = 0;
  std::size_t index = 0;
  while (index < text.size()) {
    std::size_t next = index;
    bool boundary = false;
    const auto byte = static_cast<unsigned char>(text[index]);
    if (byte < 0x80 && byte != '\r' &&
        (index + 1 == text.size() || static_cast<unsigned char>(text[index + 1]) < 0x80)) {
      // Two ASCII characters, the first no carriage return: the common case, decided here.
      next = index + 1;
      boundary = true;
    } else {
      const UChar32 current = scalarAt(text, next);
      boundary = next == text.size();
      if (!boundary) {
        std::size_t after = next;
        boundary = surelyBreaksBetween(current, scalarAt(text, after));
      }
    }
    if (boundary) {
      const bool goOn = start == index ? single(index, next - index) : stretch(start, next - start);
      if (!goOn) return;
      start = next;
    }
    index = next;
  }
}

}  // namespace

std::vector<std::string_view> graphemes(std::string_view text) {
  std::vector<std::string_view> result;
  forEachClusterStretch(
      text,
      [&](std::size_t at, std::size_t size) {
        result.push_back(text.substr(at, size));
        return true;
      },
      [&](std::size_t at, std::size_t size) {
        appendIcuGraphemes(text.substr(at, size), result);
        return true;
      });
  return result;
}

std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  forEachClusterStretch(
      text,
      [&](std::size_t, std::size_t) {
        ++count;
        return true;
      },
      [&](std::size_t at, std::size_t size) {
        count += icuGraphemeCount(text.substr(at, size));
        return true;
      });
  return count;
}

std::string_view leadingCharacters(std::string_view text, CharacterTest keeps) {
  std::size_t end = 0;
  std::vector<std::string_view> stretchCharacters;
  const auto keep = [&](std::string_view character) {
    if (!keeps(character)) return false;
    end += character.size();
    return true;
  };
  forEachClusterStretch(
      text, [&](std::size_t at, std::size_t size) { return keep(text.substr(at, size)); },
      [&](std::size_t at, std::size_t size) {
        stretchCharacters.clear();
        appendIcuGraphemes(text.substr(at, size), stretchCharacters);
        return std::all_of(stretchCharacters.begin(), stretchCharacters.end(), keep);
      });
  return text.substr(0, end);
}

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
