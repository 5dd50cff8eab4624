#include "engine/textnorm/text_normalizer.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <climits>
#include <unordered_set>

#include "platform/text/nl_tagger.h"
#include "platform/text/replace_all.h"
#include "platform/text/text_case.h"
#include "platform/text/utf8.h"
#include "textnorm.h"

namespace corvane {

namespace {

using platform::text::replaceAll;

constexpr std::array<std::string_view, 9> kAmbiguousWords = {
    "period", "dash", "colon", "pipe", "slash", "dot", "plus", "hash", "percent"};

bool isAmbiguousWord(std::string_view piece) {
  // Most words are too short or too long to be one of these; lower-casing them would be waste.
  if (piece.size() < 3 || piece.size() > 7) return false;
  const std::string lowered = platform::text::lowercased(piece);
  return std::find(kAmbiguousWords.begin(), kAmbiguousWords.end(), lowered) !=
         kAmbiguousWords.end();
}

bool tagMarksOrdinaryWord(platform::text::NLTag tag) {
  using platform::text::NLTag;
  return tag == NLTag::noun || tag == NLTag::verb || tag == NLTag::adjective ||
         tag == NLTag::adverb;
}

std::vector<std::string_view> spaceSeparatedPieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// Placeholders come from the private-use areas, which no class of the library writes, and skip
// every scalar of the input: a placeholder the input already holds would turn the input's own
// character into a word on the way back.
class PlaceholderSource {
 public:
  explicit PlaceholderSource(std::string_view input) {
    const auto length = static_cast<int32_t>(std::min<std::size_t>(input.size(), INT32_MAX));
    for (int32_t offset = 0; offset < length;) {
      UChar32 scalar = 0;
      U8_NEXT(input.data(), offset, length, scalar);
      if (scalar >= 0 && isPrivateUse(scalar)) taken_.insert(static_cast<char32_t>(scalar));
    }
    next_ = kFirstPrivateUse;
    skipTaken();
  }

  // The next free placeholder, or none when the private-use areas are used up.
  std::optional<std::string> take() {
    if (next_ == kExhausted) return std::nullopt;
    std::string placeholder;
    platform::text::appendUtf8(placeholder, next_);
    advance();
    skipTaken();
    return placeholder;
  }

 private:
  static constexpr char32_t kFirstPrivateUse = 0xE000;
  static constexpr char32_t kExhausted = 0x110000;

  static bool isPrivateUse(UChar32 scalar) {
    return (scalar >= 0xE000 && scalar <= 0xF8FF) || (scalar >= 0xF0000 && scalar <= 0xFFFFD) ||
           (scalar >= 0x100000 && scalar <= 0x10FFFD);
  }

  void advance() {
    ++next_;
    if (next_ == 0xF900) next_ = 0xF0000;
    if (next_ == 0xFFFFE) next_ = 0x100000;
    if (next_ == 0x10FFFE) next_ = kExhausted;
  }

  void skipTaken() {
    while (next_ != kExhausted && taken_.contains(next_)) advance();
  }

  std::unordered_set<char32_t> taken_;
  char32_t next_;
};

// The library's answer decoded, and its buffer released; none when it answered null.
std::optional<std::string> takeLibraryText(char* result) {
  if (result == nullptr) return std::nullopt;
  std::string text = platform::text::utf8Lossy(result);
  textnorm_free_string(result);
  return text;
}

std::string normalizeProtected(std::string_view text, std::uint32_t maxSpan) {
  const TextNormalizer::ProtectedText protectedText = TextNormalizer::protectAmbiguousWords(text);
  std::optional<std::string> result =
      takeLibraryText(textnorm_itn_sentence_with(protectedText.text.c_str(), 0, maxSpan, 0));
  if (!result) return std::string(text);
  for (const auto& [placeholder, word] : protectedText.placeholders) {
    replaceAll(*result, placeholder, word);
  }
  return std::move(*result);
}

std::string callNative(std::string_view text, char* (*entryPoint)(const char*)) {
  std::optional<std::string> result = takeLibraryText(entryPoint(std::string(text).c_str()));
  return result ? std::move(*result) : std::string(text);
}

}  // namespace

TextNormalizer::TextNormalizer() : isNativeAvailable_(true) {}

TextNormalizer& TextNormalizer::shared() {
  static TextNormalizer instance;
  return instance;
}

TextNormalizer::ProtectedText TextNormalizer::protectAmbiguousWords(
    std::string_view text, const TaggerFactory& makeTagger) {
  const std::vector<std::string_view> pieces = spaceSeparatedPieces(text);
  if (std::none_of(pieces.begin(), pieces.end(), isAmbiguousWord)) {
    return {std::string(text), {}};
  }
  const std::unique_ptr<platform::text::NLTagger> tagger = makeTagger();
  tagger->setString(std::string(text));
  PlaceholderSource placeholders(text);
  ProtectedText result;
  for (const std::string_view piece : pieces) {
    if (!result.text.empty()) result.text += ' ';
    std::optional<std::string> placeholder;
    if (pieces.size() >= 2 && isAmbiguousWord(piece)) {
      // Every repetition of a word takes the tag of its first occurrence.
      const std::size_t occurrence = text.find(piece);
      const std::optional<platform::text::NLTag> tag = tagger->lexicalClassAt(occurrence);
      if (tag && tagMarksOrdinaryWord(*tag)) placeholder = placeholders.take();
    }
    if (placeholder) {
      result.text += *placeholder;
      result.placeholders.emplace_back(std::move(*placeholder), std::string(piece));
    } else {
      result.text += piece;
    }
  }
  return result;
}

TextNormalizer::ProtectedText TextNormalizer::protectAmbiguousWords(std::string_view text) {
  return protectAmbiguousWords(text, platform::text::makeLexicalClassTagger);
}

std::string TextNormalizer::normalize(std::string_view text) { return normalizeProtected(text, 0); }

std::string TextNormalizer::normalizeWithMaxSpan(std::string_view text, std::uint32_t maxSpan) {
  return normalizeProtected(text, maxSpan);
}

ASRResult TextNormalizer::normalizeResult(const ASRResult& result) {
  std::string text = normalize(result.text);
  if (text == result.text) return result;
  ASRResult normalized;
  normalized.text = std::move(text);
  normalized.confidence = result.confidence;
  normalized.duration = result.duration;
  normalized.processingTime = result.processingTime;
  normalized.tokenTimings = result.tokenTimings;
  normalized.ctcDetectedTerms = result.ctcDetectedTerms;
  normalized.ctcAppliedTerms = result.ctcAppliedTerms;
  return normalized;
}

std::string TextNormalizer::normalizeSpan(std::string_view text) {
  return callNative(text, textnorm_itn);
}

std::string TextNormalizer::spokenFormSpan(std::string_view text) {
  return callNative(text, textnorm_tn);
}

std::string TextNormalizer::spokenFormSentence(std::string_view text) {
  return callNative(text, textnorm_tn_sentence);
}

void TextNormalizer::addRule(std::string_view spoken, std::string_view written) {
  textnorm_add_rule(std::string(spoken).c_str(), std::string(written).c_str());
}

bool TextNormalizer::removeRule(std::string_view spoken) {
  return textnorm_remove_rule(std::string(spoken).c_str()) != 0;
}

void TextNormalizer::clearRules() { textnorm_clear_rules(); }

std::int64_t TextNormalizer::ruleCount() { return textnorm_rule_count(); }

std::optional<std::string> TextNormalizer::version() {
  const char* version = textnorm_version();
  if (version == nullptr) return std::nullopt;
  return platform::text::utf8Lossy(version);
}

}  // namespace corvane
