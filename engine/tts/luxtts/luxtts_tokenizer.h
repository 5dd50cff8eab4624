#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvane {

// Ids of the text encoder's vocabulary. The encoder takes them as signed 32-bit integers, so a
// vocabulary file holding a wider id is refused when it loads rather than truncated later.
using LuxTtsTokenId = std::int32_t;

// The phoneme vocabulary of "tokens.txt": one symbol, a tab and its id per line.
class LuxTtsTokenizer {
 public:
  // Throws LuxTtsError(tokenizerFailed) when the file cannot be read or is malformed.
  explicit LuxTtsTokenizer(const std::filesystem::path& tokensFile);
  // The same from the contents of such a file.
  static LuxTtsTokenizer parse(std::string_view contents);

  // One lookup per Unicode scalar; symbols outside the vocabulary are left out and named once in
  // a warning.
  std::vector<LuxTtsTokenId> tokenIds(std::string_view phonemes) const;
  // One lookup per string; strings outside the vocabulary are dropped silently.
  std::vector<LuxTtsTokenId> tokenIds(const std::vector<std::string>& tokens) const;

  const std::unordered_map<std::string, LuxTtsTokenId>& tokenToId() const { return tokenToId_; }
  LuxTtsTokenId padId() const { return padId_; }
  std::size_t vocabSize() const { return tokenToId_.size(); }

 private:
  LuxTtsTokenizer() = default;

  std::unordered_map<std::string, LuxTtsTokenId> tokenToId_;
  LuxTtsTokenId padId_ = 0;
};

}  // namespace corvane
