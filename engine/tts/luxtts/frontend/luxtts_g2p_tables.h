#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace corvane {

class ResourceBundle;

// One lexicon line: the ordinary pronunciation and the context forms the run pronunciation
// chooses from (at a run's end, unstressed, before a vowel, before a break, at a run's start,
// before "ɹ"). The texts are views into the lexicon text the tables keep: a hundred thousand
// lines then cost no allocation each.
struct LuxTtsLexiconRow {
  std::string_view mid;
  std::optional<std::string_view> final;
  std::optional<std::string_view> unstr;
  std::optional<std::string_view> vowel;
  std::optional<std::string_view> pause;
  std::optional<std::string_view> start;
  std::optional<std::string_view> rvar;
  friend bool operator==(const LuxTtsLexiconRow&, const LuxTtsLexiconRow&) = default;
};

// The lexicon's rows by word, held sorted by the words' bytes in one array and found by binary
// search: the bundled lexicon comes sorted, so a hundred thousand lines load in one pass with no
// allocation or hashing each. Rows given out of order are sorted once; a word given twice keeps
// its last row.
class LuxTtsLexicon {
 public:
  using Entry = std::pair<std::string_view, LuxTtsLexiconRow>;

  LuxTtsLexicon() = default;
  explicit LuxTtsLexicon(std::vector<Entry> entries);

  // nullptr for a word the lexicon lacks.
  const LuxTtsLexiconRow* find(std::string_view word) const;
  // Throws std::out_of_range for a word the lexicon lacks.
  const LuxTtsLexiconRow& at(std::string_view word) const;
  std::size_t size() const { return entries_.size(); }

 private:
  std::vector<Entry> entries_;
};

// A multi-word pronunciation; the "cap" forms serve a phrase whose first word is capitalised.
struct LuxTtsPhraseEntry {
  std::optional<std::string> mid;
  std::optional<std::string> midcap;
  std::optional<std::string> final;
  std::optional<std::string> vowel;
  std::optional<std::string> start;
  std::optional<std::string> startcap;
  std::optional<std::string> rvar;
  bool atEndOnly = false;
  std::vector<std::string> flagWords;
};

// The immutable tables of the English G2P, read from the two bundled resources.
struct LuxTtsG2pTables {
  std::shared_ptr<const std::string> lexiconText;  // what `entries` views
  LuxTtsLexicon entries;
  std::unordered_map<std::string, LuxTtsPhraseEntry> phrases;
  std::int64_t maxPhraseLength = 1;
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> homographs;
  std::unordered_set<std::string> verbf;
  std::unordered_set<std::string> verbsf;
  std::unordered_set<std::string> nounf;
  std::unordered_set<std::string> pastf;
  std::unordered_set<std::string> verbextend;
  std::unordered_set<std::string> pauseWords;
  std::unordered_set<std::string> allcapsWords;
  std::unordered_map<std::string, std::string> letters;
};

namespace LuxTtsG2pResources {

inline constexpr std::string_view lexiconName = "luxtts_en_us_lexicon.tsv";
inline constexpr std::string_view lexiconExtension = "zz";
inline constexpr std::string_view auxName = "luxtts_en_us_g2p_aux";
inline constexpr std::string_view auxExtension = "json";

// Both resources of the bundle. Throws LuxTtsError(tokenizerFailed) when either is missing or
// cannot be used, the file system's error when one cannot be read and the JSON parser's error
// when the auxiliary file is not JSON.
LuxTtsG2pTables load(const ResourceBundle& bundle);
// The lexicon's text from its raw DEFLATE stream.
std::string inflateLexicon(std::string_view compressed);
// Keeps the text in the tables and fills `tables.entries` from its lines; malformed lines are
// skipped.
void parseLexicon(std::string text, LuxTtsG2pTables& tables);
// Phrases, homographs, word classes and letter names.
void parseAux(std::string_view json, LuxTtsG2pTables& tables);

}  // namespace LuxTtsG2pResources

}  // namespace corvane
