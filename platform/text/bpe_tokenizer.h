#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/text/tokenizer.h"

namespace platform::text {

// A byte-level BPE tokenizer read from a model hub's "tokenizer.json": added tokens split out
// first and decoded verbatim, the ByteLevel pre-tokenizer (the split pattern and the
// byte-to-character map), BPE merges written as "a b" or as pairs, a TemplateProcessing or
// ByteLevel post-processor and the ByteLevel decoder. Any other kind of tokenizer is refused
// with TokenizerError(unsupported) rather than read wrongly.
class BpeTokenizer final : public Tokenizer {
 public:
  // Bounds on what a hostile file can make us hold.
  static constexpr std::size_t kMaxFileBytes = 64u << 20;
  static constexpr std::size_t kMaxVocabularyEntries = 1u << 20;
  static constexpr std::size_t kMaxMerges = 1u << 20;
  static constexpr std::size_t kMaxAddedTokens = 1u << 16;
  static constexpr std::size_t kMaxTokenBytes = 1024;
  static constexpr std::int64_t kMaxId = (std::int64_t{1} << 24) - 1;

  // Throws TokenizerError.
  static std::unique_ptr<BpeTokenizer> fromJson(std::string_view tokenizerJson);
  // Reads "tokenizer.json" inside `folder`; throws TokenizerError.
  static std::unique_ptr<BpeTokenizer> fromFolder(const std::string& folder);

  ~BpeTokenizer() override;

  std::vector<std::int64_t> encode(std::string_view text) const override;
  std::string decode(std::span<const std::int64_t> ids) const override;
  std::optional<std::int64_t> tokenToId(std::string_view token) const override;
  std::optional<std::string> idToToken(std::int64_t id) const override;
  std::size_t vocabularySize() const override;

  struct Model;

 private:
  explicit BpeTokenizer(std::unique_ptr<Model> model);
  std::unique_ptr<Model> model_;
};

}  // namespace platform::text
