#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "whisper/decoding/special_tokens.h"

namespace larkspur {

// Words of a token sequence and the ids that make up each; the two lists have equal length.
struct WordTokens {
  std::vector<std::string> words;
  std::vector<std::vector<std::int64_t>> wordTokens;

  friend bool operator==(const WordTokens&, const WordTokens&) = default;
};

// What the Whisper decoder asks of its tokenizer beyond plain encoding and decoding.
class WhisperTokenizer {
 public:
  virtual ~WhisperTokenizer() = default;

  virtual std::vector<std::int64_t> encode(std::string_view text) const = 0;
  // Special tokens stay in the text.
  virtual std::string decode(std::span<const std::int64_t> tokens) const = 0;
  virtual std::optional<std::int64_t> convertTokenToId(std::string_view token) const = 0;
  virtual std::optional<std::string> convertIdToToken(std::int64_t id) const = 0;
  virtual const SpecialTokens& specialTokens() const = 0;
  virtual const std::unordered_set<std::int64_t>& allLanguageTokens() const = 0;
  virtual WordTokens splitToWordTokens(std::span<const std::int64_t> tokenIds) const = 0;
};

// The characters trimmed from both ends of a special token's text to get its content
// ("<|en|>" gives "en").
inline constexpr std::string_view specialTokenDelimiters = "<|>";

}  // namespace larkspur
