#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/error/error.h"

namespace corvane {

enum class BpeTokenizerErrorKind {
  fileNotFound,
  invalidJSON,
  missingField,
  unsupportedTokenizerType
};

class BpeTokenizerError : public platform::KindedError<BpeTokenizerErrorKind> {
 public:
  using KindedError::KindedError;

  static BpeTokenizerError fileNotFound(const std::filesystem::path& file);
  static BpeTokenizerError invalidJSON(const std::string& text);
  static BpeTokenizerError missingField(const std::string& path);
  static BpeTokenizerError unsupportedTokenizerType(const std::string& type);
};

// Turns text into piece ids with the byte-pair-encoding merges of a "tokenizer.json". Texts are
// compared in composed form, so a piece equals its decomposed spelling.
class BpeTokenizer {
 public:
  using Merge = std::pair<std::string, std::string>;

  // A tokenizer.json larger than this is refused as invalid.
  static constexpr std::uintmax_t maxFileBytes = 64u << 20;

  BpeTokenizer(std::unordered_map<std::string, int> vocab, std::vector<Merge> merges,
               std::unordered_map<std::string, int> addedTokens);

  // Reads "tokenizer.json" in `folder`.
  static BpeTokenizer load(const std::filesystem::path& folder);

  std::vector<int> encode(std::string_view text, bool addPrefixSpace) const;

  const std::unordered_map<std::string, int>& vocab() const { return vocab_; }
  const std::vector<Merge>& merges() const { return merges_; }
  const std::unordered_map<std::string, int>& addedTokens() const { return addedTokens_; }

 private:
  int idOf(const std::string& symbol) const;

  std::unordered_map<std::string, int> vocab_;
  std::vector<Merge> merges_;
  std::unordered_map<std::string, int> addedTokens_;
  // Left and right piece joined by a NUL, to the rank of the pair's first occurrence.
  std::unordered_map<std::string, int> rankOfPair_;
};

}  // namespace corvane
