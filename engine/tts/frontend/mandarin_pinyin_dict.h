#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/error/error.h"

namespace corvane {

// The Mandarin pronunciation dictionary: words to their tone-marked pinyin syllables, and single
// characters (by code point) to their readings, the default first. Immutable once built.
struct MandarinPinyinDict {
  enum class LoadErrorKind { truncated };
  // "Mandarin G2P dict <field> is truncated": the field that could not be read.
  class LoadError : public platform::KindedError<LoadErrorKind> {
   public:
    explicit LoadError(const std::string& field);
  };

  std::map<std::string, std::vector<std::string>> phrases;
  std::map<std::uint32_t, std::vector<std::string>> singles;
  int maxPhraseCharCount = 1;

  MandarinPinyinDict() = default;
  MandarinPinyinDict(std::map<std::string, std::vector<std::string>> phrases,
                     std::map<std::uint32_t, std::vector<std::string>> singles);

  static std::map<std::uint32_t, std::vector<std::string>> parseSingles(
      std::span<const std::uint8_t> bytes);
  static std::map<std::string, std::vector<std::string>> parsePhrases(
      std::span<const std::uint8_t> bytes);
  // Throws the file system's error for a file that cannot be read, LoadError for its content.
  static MandarinPinyinDict load(const std::filesystem::path& singlesFile,
                                 const std::filesystem::path& phrasesFile);
};

// A dictionary with hashed lookups by text and code point, for the segmenter, which asks for
// every window of the text. Its keys point into the dictionary it owns, so it is neither copied
// nor moved: share it.
class MandarinPinyinIndex {
 public:
  explicit MandarinPinyinIndex(MandarinPinyinDict dict);
  MandarinPinyinIndex(const MandarinPinyinIndex&) = delete;
  MandarinPinyinIndex& operator=(const MandarinPinyinIndex&) = delete;

  const MandarinPinyinDict& dict() const { return dict_; }
  // The readings of a word, of a character by its code point; null when it has none.
  const std::vector<std::string>* phrase(std::string_view word) const;
  const std::vector<std::string>* single(std::uint32_t codePoint) const;
  // The byte length of the longest word that shares the first code point of `text`: longer
  // windows of the text need no lookup.
  std::size_t longestPhraseBytes(std::string_view text) const;

 private:
  MandarinPinyinDict dict_;
  std::unordered_map<std::string_view, const std::vector<std::string>*> phrases_;
  std::unordered_map<std::uint32_t, const std::vector<std::string>*> singles_;
  std::unordered_map<std::uint32_t, std::size_t> longestPhraseBytes_;
  // Words that do not start with a whole code point could be a prefix of any text.
  std::size_t longestMalformedPhraseBytes_ = 0;
};

// The first code point of UTF-8 text as the lossy reading gives it: U+FFFD for a malformed
// start, 0 for empty text.
std::uint32_t mandarinFirstScalar(std::string_view text);

}  // namespace corvane
