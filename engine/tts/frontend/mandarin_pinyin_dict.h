#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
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

}  // namespace corvane
