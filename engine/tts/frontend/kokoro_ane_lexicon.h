#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace corvane {

// The French and Spanish pronunciation lexicon: words to phoneme strings, looked up as written
// and lower-cased, and the French words whose h is aspirated. Immutable once read. Keys and
// queries are compared in composed form, so a word typed with combining accents finds its entry.
struct KokoroAneLexicon {
  std::unordered_map<std::string, std::string> lower;
  std::unordered_map<std::string, std::string> caseSensitive;
  std::unordered_set<std::string> hAspireWords;

  // Throws KokoroAneError inputProcessingFailed "Failed to load lexicon cache <file>: <why>".
  static KokoroAneLexicon load(const std::filesystem::path& file);
  static const KokoroAneLexicon& empty();

  // The entry for the word as written, else for its lower-cased form; an empty entry is a hit.
  std::optional<std::string> lookup(std::string_view word) const;
};

}  // namespace corvane
