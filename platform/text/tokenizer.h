#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/error.h"

namespace platform::text {

enum class TokenizerErrorKind {
  unreadable,   // the file is missing, too large or cannot be read
  invalid,      // not JSON, or a field of the wrong kind or out of bounds
  unsupported,  // a valid tokenizer whose normalizer, model, pre-tokenizer, post-processor or
                // decoder this library does not implement
};

class TokenizerError : public KindedError<TokenizerErrorKind> {
 public:
  using KindedError::KindedError;
};

// What the engines ask of a loaded tokenizer: encoding, decoding and the two lookups. A loaded
// tokenizer never changes, so one instance serves every thread.
class Tokenizer {
 public:
  virtual ~Tokenizer() = default;

  // The text's ids, with the special tokens of the tokenizer's post-processing template.
  virtual std::vector<std::int64_t> encode(std::string_view text) const = 0;
  // The text of the ids, special tokens kept; ids the tokenizer does not know are skipped.
  virtual std::string decode(std::span<const std::int64_t> ids) const = 0;
  // Raw lookups: added tokens first, then the vocabulary; none when neither has it.
  virtual std::optional<std::int64_t> tokenToId(std::string_view token) const = 0;
  virtual std::optional<std::string> idToToken(std::int64_t id) const = 0;
  // The number of distinct ids of the vocabulary and the added tokens.
  virtual std::size_t vocabularySize() const = 0;
};

}  // namespace platform::text
