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

// The Nano engine's byte-level BPE over its "vocab.json", "merges.txt" and
// "added_tokens.json". Immutable once read, so one instance serves every thread.
class ChatterboxNanoTokenizer {
 public:
  using Segment = TokenizerSegment;

  // Throws the file or JSON reader's error, or ChatterboxError(malformedAsset).
  ChatterboxNanoTokenizer(const std::filesystem::path& vocabFile,
                          const std::filesystem::path& mergesFile,
                          const std::filesystem::path& addedTokensFile);
  ~ChatterboxNanoTokenizer();

  // Every id must index a row of a table of `vocabularySize` rows.
  void validate(std::int64_t vocabularySize) const;

  std::vector<std::int64_t> encode(std::string_view text) const;
  std::vector<Segment> splitAddedTokens(std::string_view text) const;

  // What the synthesizer speaks for `text`: capitalized, whitespace collapsed, typographic
  // marks made plain, closed with a sentence end. Empty text becomes a fixed sentence.
  static std::string prepareText(std::string_view text);

  const std::unordered_map<std::string, std::int64_t>& vocab() const { return vocab_; }
  const std::vector<AddedToken>& addedTokens() const { return addedTokens_.tokens(); }
  const BpeMergeRanks& mergeRank() const { return mergeRank_; }
  const ByteChars& byteChars() const { return byteChars_; }

 private:
  std::unordered_map<std::string, std::int64_t> vocab_;
  AddedTokenMatcher addedTokens_;
  BpeMergeRanks mergeRank_;
  std::unique_ptr<platform::text::Regex> splitRegex_;
  ByteChars byteChars_;
};

}  // namespace corvane
