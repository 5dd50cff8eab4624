#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/tts/chatterbox/added_token_split.h"
#include "engine/tts/chatterbox/byte_level_bpe.h"

namespace platform::text {
class Regex;
}

namespace corvane {

// The multilingual engine's grapheme tokenizer: BPE over Unicode scalars (not bytes) of
// lower-cased, compatibility-decomposed text behind a language tag, read from one tokenizer
// JSON file. Immutable once read.
class ChatterboxTokenizer {
 public:
  using Segment = TokenizerSegment;

  // Throws the file or JSON reader's error, or ChatterboxError(malformedAsset).
  explicit ChatterboxTokenizer(const std::filesystem::path& file);
  ~ChatterboxTokenizer();

  // Every id the tokenizer can produce must index a row of a table of `vocabularySize` rows.
  void validate(std::int64_t vocabularySize) const;

  // Ids of `text` (already prepared) for the lower-cased `language`, without start or end
  // markers.
  std::vector<std::int64_t> encode(std::string_view text, std::string_view language) const;
  std::vector<Segment> splitAddedTokens(std::string_view text) const;
  std::vector<std::int64_t> applyMerges(std::string_view word) const;

  // The text as the model expects to read it: first letter capitalized, white space collapsed,
  // dashes, ellipses, colons, semicolons and typographic quotes made plain, closed with a
  // sentence end. Never empty.
  static std::string normalizePunctuation(std::string_view text);
  // The name the synthesizer's callers know it by.
  static std::string prepareText(std::string_view text) { return normalizePunctuation(text); }

  const std::unordered_map<std::string, std::int64_t>& vocab() const { return vocab_; }
  const std::vector<AddedToken>& addedTokens() const { return addedTokens_.tokens(); }
  const BpeMergeRanks& mergeRank() const { return mergeRank_; }
  std::int64_t unkId() const { return unkId_; }

 private:
  std::unordered_map<std::string, std::int64_t> vocab_;
  AddedTokenMatcher addedTokens_;
  BpeMergeRanks mergeRank_;
  std::int64_t unkId_ = 1;
  std::unique_ptr<platform::text::Regex> splitRegex_;
};

// Lower-cased, then decomposed with compatibility mappings (NFKD).
std::string lowercasedCompatibilityDecomposed(std::string_view text);

}  // namespace corvane
