#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvane {

// The symbol table of the Kokoro and Paradee acoustic models: each phoneme or punctuation
// character the model knows, to its token id. Immutable once loaded; encode may run on any
// thread.
class KokoroAneVocab {
 public:
  // Character (canonically composed) to id.
  using Map = std::unordered_map<std::string, std::int32_t>;

  explicit KokoroAneVocab(Map map);

  // Reads "vocab.json": every member named by exactly one character with an integer value.
  // Throws KokoroAneError (vocabMissing, vocabParseFailed) and platform::json::JsonError for a
  // file that cannot be read or is not JSON.
  static KokoroAneVocab load(const std::filesystem::path& file);

  const Map& map() const { return map_; }

  // 0, the id of each scalar the table knows (others are skipped), 0. Throws
  // KokoroAneError::phonemeSequenceTooLong for more than 510 scalars, counted before lookup.
  std::vector<std::int32_t> encode(std::string_view phonemes) const;

 private:
  Map map_;
  // The entries whose key is one scalar, which are the only ones encode can match.
  std::unordered_map<char32_t, std::int32_t> scalarIds_;
};

}  // namespace corvane
