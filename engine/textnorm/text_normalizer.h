#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/foundation/asr_result.h"

namespace platform::text {
class NLTagger;
}

namespace corvane {

// The engine's face of the text-normalization library: engine strings in and out, no C strings or
// ownership for the caller. Wherever the library gives nothing back, the input comes back.
class TextNormalizer {
 public:
  TextNormalizer();

  static TextNormalizer& shared();
  bool isNativeAvailable() const { return isNativeAvailable_; }

  // Spoken to written, sentence by sentence; punctuation names used as ordinary words ("the period
  // was long") stay words.
  static std::string normalize(std::string_view text);
  // As `normalize` with a span limit of its own; 0 means the library's default.
  static std::string normalizeWithMaxSpan(std::string_view text, std::uint32_t maxSpan);
  // The record with its text normalized; an unchanged text keeps the record as it was.
  static ASRResult normalizeResult(const ASRResult& result);
  // The whole text as one span, without protection.
  static std::string normalizeSpan(std::string_view text);
  // Written to spoken, the whole text as one span or sentence by sentence.
  static std::string spokenFormSpan(std::string_view text);
  static std::string spokenFormSentence(std::string_view text);

  static void addRule(std::string_view spoken, std::string_view written);
  static bool removeRule(std::string_view spoken);
  static void clearRules();
  static std::int64_t ruleCount();
  static std::optional<std::string> version();

  // Placeholder (one private-use character) -> the word it stands for, as written.
  using PlaceholderMap = std::vector<std::pair<std::string, std::string>>;
  struct ProtectedText {
    std::string text;
    PlaceholderMap placeholders;
  };
  using TaggerFactory = std::function<std::unique_ptr<platform::text::NLTagger>()>;

  // Swaps each ambiguous punctuation name that the tagger reads as a noun, verb, adjective or
  // adverb for a placeholder; the tagger is made only when the text holds such a name.
  static ProtectedText protectAmbiguousWords(std::string_view text,
                                             const TaggerFactory& makeTagger);
  static ProtectedText protectAmbiguousWords(std::string_view text);

 private:
  bool isNativeAvailable_;
};

}  // namespace corvane
