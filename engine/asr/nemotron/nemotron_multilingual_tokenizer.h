#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "engine/asr/streaming/tokenizer.h"

namespace corvane {

struct NemotronMultilingualDecoded {
  std::string text;
  // The code of the first language tag that has a piece ("de" for <de>).
  std::optional<std::string> detectedLanguage;

  bool operator==(const NemotronMultilingualDecoded&) const = default;
};

// The multilingual model's vocabulary: language-tag tokens (pieces such as "<en>") never reach the
// text, and the first one announces the language. Immutable once built, so recognizers sharing a
// model set share it across threads.
class NemotronMultilingualTokenizer {
 public:
  // Throws what the vocabulary reader throws for "tokenizer.json".
  NemotronMultilingualTokenizer(const std::filesystem::path& tokenizerFile,
                                std::set<std::int64_t> langTagTokenIds);

  const Tokenizer& base() const { return base_; }
  const std::set<std::int64_t>& langTagTokenIds() const { return langTagTokenIds_; }

  // The pieces of the non-tag ids joined, "▁" as a space, trimmed of space separators and tabs,
  // runs of spaces collapsed; ids without a piece are skipped.
  NemotronMultilingualDecoded decode(std::span<const std::int64_t> ids) const;
  std::optional<std::string> tokenPiece(std::int64_t id) const;
  // The tag id whose piece is "<" + code + ">", when that id is one of the tags.
  std::optional<std::int64_t> languageTagTokenId(std::string_view languageCode) const;
  // "<en>" gives "en"; a piece not in angle brackets is returned as it is.
  static std::string stripLanguageTag(std::string_view piece);

 private:
  Tokenizer base_;
  std::set<std::int64_t> langTagTokenIds_;
};

}  // namespace corvane
