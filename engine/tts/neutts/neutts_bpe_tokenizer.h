#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/tts/chatterbox/byte_level_bpe.h"
#include "platform/error/error.h"

namespace platform::text {
class Regex;
}

namespace corvane {

// The NeuTTS-2E language model's byte-level BPE, read from its "tokenizer.json". Special tokens
// are looked up by id and never recognised inside text. Immutable once read, so one instance
// serves every synthesis.
class NeuTtsBpeTokenizer {
 public:
  enum class TokenizerErrorKind { malformedTokenizerJson };

  class TokenizerError : public platform::KindedError<TokenizerErrorKind> {
   public:
    static TokenizerError malformedTokenizerJson(const std::string& reason) {
      return TokenizerError(TokenizerErrorKind::malformedTokenizerJson,
                            "Malformed tokenizer.json: " + reason);
    }

   private:
    using KindedError::KindedError;
  };

  // Used when the file names no split pattern.
  static constexpr std::string_view defaultSplitPattern =
      R"((?i:'s|'t|'re|'ve|'m|'ll|'d)|[^\r\n\p{L}\p{N}]?\p{L}+|\p{N}| ?[^\s\p{L}\p{N}]+[\r\n]*|\s*[\r\n]+|\s+(?!\S)|\s+)";
  // A hub file this large is not a tokenizer; refused before it is read into memory.
  static constexpr std::uintmax_t maxFileBytes = 64u << 20;

  // Throws the file system's error for an unreadable file, platform::json::JsonError for text
  // that is not JSON, platform::text::RegexError for a split pattern that does not compile, or
  // TokenizerError.
  explicit NeuTtsBpeTokenizer(const std::filesystem::path& url);
  ~NeuTtsBpeTokenizer();

  // The vocabulary ids of the pieces the split pattern matches; text between matches and
  // symbols without an id are dropped.
  std::vector<std::int64_t> encode(std::string_view text) const;
  // The added token's id, else the vocabulary's, else none.
  std::optional<std::int64_t> tokenId(std::string_view token) const;

  const std::unordered_map<std::string, std::int64_t>& vocab() const { return vocab_; }
  const std::unordered_map<std::string, std::int64_t>& addedTokens() const { return addedTokens_; }
  const BpeMergeRanks& mergeRank() const { return mergeRank_; }
  const std::string& splitPattern() const;
  const ByteChars& byteChars() const { return byteChars_; }

 private:
  std::unordered_map<std::string, std::int64_t> vocab_;
  std::unordered_map<std::string, std::int64_t> addedTokens_;
  BpeMergeRanks mergeRank_;
  std::unique_ptr<platform::text::Regex> splitRegex_;
  ByteChars byteChars_;
};

}  // namespace corvane
