#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/tts/frontend/mandarin_pinyin_normalizer.h"

namespace corvane {

// Pronunciations the user gives for Mandarin words: tone-numbered pinyin syllables, or output
// symbols after "@". They win over the built-in readings. Immutable once built.
class MandarinCustomLexicon {
 public:
  // A syllable goes through erhua, sandhi and encoding; bopomofo text is written as it stands.
  struct Bopomofo {
    std::string text;
    bool operator==(const Bopomofo&) const = default;
  };
  using Token = std::variant<MandarinPinyinNormalizer::Syllable, Bopomofo>;

  MandarinCustomLexicon() = default;
  explicit MandarinCustomLexicon(std::map<std::string, std::vector<Token>> entries);
  // Validates and converts every entry. Errors are KokoroAneError inputProcessingFailed.
  static MandarinCustomLexicon fromTokenTexts(
      const std::map<std::string, std::vector<std::string>>& texts);

  static const MandarinCustomLexicon& empty();
  static MandarinCustomLexicon load(const std::filesystem::path& file);
  static MandarinCustomLexicon parse(std::string_view text);
  static Token parseToken(std::string_view text, std::string_view word);

  const std::map<std::string, std::vector<Token>>& entries() const { return entries_; }
  std::size_t maxKeyCharCount() const { return maxKeyCharCount_; }
  bool isEmpty() const { return entries_.empty(); }

  // The longest word the characters spell from `position`: its length in characters and tokens.
  std::optional<std::pair<std::size_t, std::vector<Token>>> longestMatch(
      const std::vector<std::string>& characters, std::size_t position) const;
  std::optional<std::pair<std::size_t, std::vector<Token>>> longestMatch(
      std::span<const std::string_view> characters, std::size_t position) const;
  // This lexicon's entries and the other's, the other's winning for words in both.
  MandarinCustomLexicon merging(const MandarinCustomLexicon& other) const;

  bool operator==(const MandarinCustomLexicon&) const = default;

 private:
  std::map<std::string, std::vector<Token>> entries_;
  std::size_t maxKeyCharCount_ = 0;
};

}  // namespace corvane
