#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace corvane {

// A streaming model's "vocab.json": token id (decimal text) to subword piece, where "▁" at the
// start of a piece starts a word. Immutable once read.
class Tokenizer {
 public:
  // The largest vocabulary file read; real ones are well under a megabyte.
  static constexpr std::uintmax_t maxFileBytes = 16 * 1024 * 1024;

  // Throws platform::json::JsonError when the file cannot be read or is not JSON, and
  // ASRError(processingFailed) when it is too large or not an object of texts. Member names that
  // are not a whole signed decimal number are skipped.
  explicit Tokenizer(const std::filesystem::path& vocabularyFile);

  const std::map<std::string, std::string>& vocab() const { return vocab_; }
  const std::map<std::int64_t, std::string>& idToToken() const { return idToToken_; }

  // The pieces of the known ids joined, each "▁" a space, without space separators and tabs at
  // either end; unknown ids are skipped.
  std::string decode(std::span<const int> ids) const;

  // The piece with every "▁" turned into a space, untrimmed.
  static std::string pieceText(std::string_view piece);

 private:
  std::map<std::string, std::string> vocab_;
  std::map<std::int64_t, std::string> idToToken_;
};

}  // namespace corvane
