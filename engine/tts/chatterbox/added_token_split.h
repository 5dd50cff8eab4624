#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// One piece of tokenizer input after the added tokens are taken out: an added token's id, or
// a run of ordinary text.
struct TokenizerSegment {
  bool added = false;
  std::int64_t id = 0;
  std::string text;

  bool operator==(const TokenizerSegment&) const = default;
};

struct AddedToken {
  std::string content;
  std::int64_t id = 0;
};

// Added tokens ready for matching, longest first in characters (equal lengths keep their order).
class AddedTokenMatcher {
 public:
  explicit AddedTokenMatcher(std::vector<AddedToken> tokens);

  const std::vector<AddedToken>& tokens() const { return tokens_; }

  // Walks the text character by character (grapheme clusters) and takes out the first added
  // token whose characters equal the text's there, canonically equivalent text included. With
  // `onlyAtBracket` a token is looked for only where a "[" starts.
  std::vector<TokenizerSegment> split(std::string_view text, bool onlyAtBracket) const;

 private:
  struct Prepared {
    std::string composed;  // NFC
    std::size_t characters = 0;
  };
  std::vector<AddedToken> tokens_;
  std::vector<Prepared> prepared_;
};

}  // namespace corvane
