#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "whisper/decoding/whisper_tokenizer.h"

namespace platform::text {
class Tokenizer;
}

namespace larkspur {

// Whisper's view of a loaded tokenizer: the special-token and language-token ids are looked up
// once, here, and words are split the way the word timings need. Immutable once made.
class WhisperTokenizerWrapper : public WhisperTokenizer {
 public:
  WhisperTokenizerWrapper(std::shared_ptr<const platform::text::Tokenizer> tokenizer,
                          std::optional<std::filesystem::path> tokenizerFolder);

  std::vector<std::int64_t> encode(std::string_view text) const override;
  std::string decode(std::span<const std::int64_t> tokens) const override;
  std::optional<std::int64_t> convertTokenToId(std::string_view token) const override;
  std::optional<std::string> convertIdToToken(std::int64_t id) const override;
  const SpecialTokens& specialTokens() const override { return specialTokens_; }
  const std::unordered_set<std::int64_t>& allLanguageTokens() const override {
    return allLanguageTokens_;
  }
  WordTokens splitToWordTokens(std::span<const std::int64_t> tokenIds) const override;

  const std::optional<std::filesystem::path>& tokenizerFolder() const { return tokenizerFolder_; }

 private:
  // Groups that each decode to whole characters.
  WordTokens splitTokensOnUnicode(std::span<const std::int64_t> tokens) const;
  // Words that start at a space, a special token or a punctuation mark.
  WordTokens splitTokensOnSpaces(std::span<const std::int64_t> tokens) const;

  std::shared_ptr<const platform::text::Tokenizer> tokenizer_;
  std::optional<std::filesystem::path> tokenizerFolder_;
  SpecialTokens specialTokens_;
  std::unordered_set<std::int64_t> allLanguageTokens_;
};

}  // namespace larkspur
