#include "engine/foundation/string_utils.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <memory>

namespace corvane::StringUtils {

namespace {

// ASCII is composed already and breaks after every byte, except inside CR LF.
bool splitAscii(std::string_view text, std::vector<std::string>& result) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t length =
        text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    result.emplace_back(text.substr(i, length));
    i += length - 1;
  }
  return true;
}

// Making a character iterator reads ICU's rule data; cloning a made one is cheap, and an
// iterator is not safe to share between threads.
std::unique_ptr<icu::BreakIterator> characterIterator() {
  UErrorCode status = U_ZERO_ERROR;
  static const std::unique_ptr<icu::BreakIterator> prototype(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  return std::unique_ptr<icu::BreakIterator>(prototype ? prototype->clone() : nullptr);
}

}  // namespace

std::vector<std::string> characters(std::string_view text) {
  std::vector<std::string> result;
  if (text.empty() || splitAscii(text, result)) return result;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  icu::UnicodeString composed = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  if (U_SUCCESS(status)) composed = nfc->normalize(composed, status);
  const std::unique_ptr<icu::BreakIterator> iterator = characterIterator();
  if (U_FAILURE(status) || !iterator) {
    // Without break iteration every code point counts as one character.
    for (std::int32_t i = 0; i < composed.length();) {
      const std::int32_t next = composed.moveIndex32(i, 1);
      std::string piece;
      composed.tempSubStringBetween(i, next).toUTF8String(piece);
      result.push_back(std::move(piece));
      i = next;
    }
    return result;
  }
  iterator->setText(composed);
  std::int32_t start = iterator->first();
  for (std::int32_t end = iterator->next(); end != icu::BreakIterator::DONE;
       start = end, end = iterator->next()) {
    std::string piece;
    composed.tempSubStringBetween(start, end).toUTF8String(piece);
    result.push_back(std::move(piece));
  }
  return result;
}

std::size_t levenshteinDistance(std::string_view a, std::string_view b) {
  return levenshteinDistance(characters(a), characters(b));
}

}  // namespace corvane::StringUtils
