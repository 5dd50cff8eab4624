#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>

#include "engine/asr/vocabulary/custom_vocabulary.h"
#include "platform/json/json.h"
#include "platform/text/text_case.h"

namespace corvane {
namespace {

std::optional<float> clampedSimilarity(std::optional<float> value) {
  if (!value) return std::nullopt;
  if (std::isnan(*value) || *value < 0) return 0.0f;
  return std::min(*value, 1.0f);
}

std::vector<UChar32> scalarsOf(std::string_view text) {
  std::vector<UChar32> scalars;
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(text.data(), i, length, c);
    scalars.push_back(c < 0 ? 0xFFFD : c);
  }
  return scalars;
}

void appendScalar(std::string& text, UChar32 c) {
  char bytes[U8_MAX_LENGTH];
  std::int32_t length = 0;
  UBool error = false;
  U8_APPEND(bytes, length, U8_MAX_LENGTH, c, error);
  if (!error) text.append(bytes, static_cast<std::size_t>(length));
}

bool isControl(UChar32 c) {
  const std::int8_t type = u_charType(c);
  return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

// Text that ends up typed into other applications must not carry terminal escapes or
// bidirectional overrides that reorder what the user sees.
bool isDroppedControl(UChar32 c) {
  return u_charType(c) == U_CONTROL_CHAR || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

std::string composed(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::string(text);
  icu::UnicodeString result = nfc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                                 text.data(), static_cast<int32_t>(text.size()))),
                                             status);
  std::string out;
  result.toUTF8String(out);
  return out;
}

// The text with its combining marks removed after canonical decomposition.
std::string withoutDiacritics(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) return std::string(text);
  const icu::UnicodeString decomposed =
      nfd->normalize(icu::UnicodeString::fromUTF8(
                         icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))),
                     status);
  icu::UnicodeString kept;
  for (std::int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
    i += U16_LENGTH(c);
  }
  std::string out;
  kept.toUTF8String(out);
  return composed(out);
}

}  // namespace

CustomVocabularyTerm::CustomVocabularyTerm(std::string text, std::optional<float> weight,
                                           std::optional<std::vector<std::string>> aliases,
                                           std::optional<std::vector<int>> tokenIds,
                                           std::optional<std::vector<int>> ctcTokenIds,
                                           std::optional<float> minSimilarity)
    : text_(std::move(text)),
      weight_(weight),
      aliases_(std::move(aliases)),
      tokenIds_(std::move(tokenIds)),
      ctcTokenIds_(std::move(ctcTokenIds)),
      minSimilarity_(clampedSimilarity(minSimilarity)),
      textLowercased_(platform::text::lowercased(text_)) {}

std::string CustomVocabularyTerm::jsonText() const {
  using platform::json::JsonBuilder;
  JsonBuilder object = JsonBuilder::object();
  object.set("text", JsonBuilder::string(text_));
  if (weight_) object.set("weight", JsonBuilder::number(*weight_));
  const auto stringsArray = [](const std::vector<std::string>& values) {
    JsonBuilder array = JsonBuilder::array();
    for (const std::string& value : values) array.append(JsonBuilder::string(value));
    return array;
  };
  const auto idsArray = [](const std::vector<int>& values) {
    JsonBuilder array = JsonBuilder::array();
    for (int value : values) array.append(JsonBuilder::integer(value));
    return array;
  };
  if (aliases_) object.set("aliases", stringsArray(*aliases_));
  if (tokenIds_) object.set("tokenIds", idsArray(*tokenIds_));
  if (ctcTokenIds_) object.set("ctcTokenIds", idsArray(*ctcTokenIds_));
  if (minSimilarity_) object.set("minSimilarity", JsonBuilder::number(*minSimilarity_));
  return object.serialize();
}

std::pair<std::string, std::vector<std::string>> CustomVocabularyContext::sanitizeTermText(
    std::string_view text) {
  std::vector<std::string> warnings;
  const std::vector<UChar32> scalars = scalarsOf(text);
  std::string sanitized;
  if (std::any_of(scalars.begin(), scalars.end(), isControl)) {
    warnings.emplace_back("contains control characters");
    for (UChar32 c : scalars) {
      if ((u_isUWhiteSpace(c) && c != 0x20) || isDroppedControl(c)) continue;
      appendScalar(sanitized, c);
    }
  } else {
    sanitized = std::string(text);
  }

  if (withoutDiacritics(sanitized) != composed(sanitized)) {
    warnings.emplace_back("contains diacritics - consider adding ASCII alias");
  }
  const std::vector<UChar32> kept = scalarsOf(sanitized);
  if (std::any_of(kept.begin(), kept.end(),
                  [](UChar32 c) { return u_charType(c) == U_DECIMAL_DIGIT_NUMBER; })) {
    warnings.emplace_back("contains numbers");
  }
  const auto isUsual = [](UChar32 c) {
    const std::uint32_t mask = U_MASK(u_charType(c));
    return (mask & (U_GC_L_MASK | U_GC_M_MASK)) != 0 || u_isUWhiteSpace(c) || c == '-' || c == '\'';
  };
  if (!std::all_of(kept.begin(), kept.end(), isUsual)) {
    warnings.emplace_back("contains unusual characters");
  }
  return {std::move(sanitized), std::move(warnings)};
}

}  // namespace corvane
