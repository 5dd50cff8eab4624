#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// A pronunciation given in the input for the word at `wordIndex` of the processed text.
struct TtsPhoneticOverride {
  std::int64_t wordIndex = 0;
  std::vector<std::string> tokens;        // the value split at spaces, or whole
  std::vector<std::string> scalarTokens;  // one string per scalar of the value, spaces included
  std::string raw;
  std::string word;

  friend bool operator==(const TtsPhoneticOverride&, const TtsPhoneticOverride&) = default;
};

struct SSMLProcessingResult {
  std::string text;
  std::vector<TtsPhoneticOverride> phoneticOverrides;  // ascending wordIndex

  friend bool operator==(const SSMLProcessingResult&, const SSMLProcessingResult&) = default;
};

// Plain text and phonetic overrides from input that may carry the phoneme, sub and say-as
// elements of SSML. Everything else, other markup included, passes through as written.
namespace SSMLProcessor {

SSMLProcessingResult process(std::string_view text);

// A `ph` value as tokens: trimmed of spaces and tabs, then split at spaces when it holds one.
std::vector<std::string> phonemeTokens(std::string_view ph);

// The number of words that end before byte `end` of `text`; a word still open there is not
// counted, so an element glued to a word shares its index.
std::int64_t wordIndex(std::string_view text, std::size_t end);

// Any scalar of the character has the Emoji or Emoji_Presentation property ("#" and "*" do).
bool isEmojiCharacter(std::string_view character);

}  // namespace SSMLProcessor

}  // namespace corvane
