#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/tts/luxtts/frontend/luxtts_g2p_tables.h"

namespace corvane {

// The voice-cloning engine's English grapheme-to-phoneme converter: normalizes the text, cuts it
// into runs of words at punctuation and pronounces each run from the bundled lexicon, with
// phrases, homograph forms, prosodic breaks and linking forms. Immutable once loaded, so one
// converter serves any number of threads.
class LuxTtsG2p {
 public:
  enum class ItemKind { word, hyph, literal };
  // What a run holds: a word, a hyphenated compound (its parts) or a ready phoneme string.
  struct Item {
    ItemKind kind = ItemKind::word;
    std::string text;
    std::vector<std::string> parts;
  };
  struct RawToken {
    std::string text;
    std::size_t start = 0;  // in Unicode scalars of the normalized text
    std::size_t end = 0;
  };

  // Reads the resources from the engine's resource bundle. Throws LuxTtsError(tokenizerFailed)
  // "bundled G2P resources missing" when there is no bundle or it lacks either file.
  LuxTtsG2p();
  // The same from the first bundle found among `candidates`.
  explicit LuxTtsG2p(std::span<const std::filesystem::path> candidates);
  explicit LuxTtsG2p(LuxTtsG2pTables tables) : tables_(std::move(tables)) {}

  // The phoneme string of English text; never fails.
  std::string phonemize(std::string_view text) const;

  const LuxTtsG2pTables& tables() const { return tables_; }
  // The row for the word with "’" read as "'", else for its lower case.
  const LuxTtsLexiconRow* lookupRow(std::string_view word) const;

  static std::vector<RawToken> scanTokens(std::string_view text);
  // One pronunciation per unit of the run (a phrase is one unit), in order.
  std::vector<std::string> pronounceRun(const std::vector<Item>& items,
                                        const std::vector<bool>& flags) const;

  std::string fallbackPronunciation(std::string_view word) const;
  std::string spellLetters(std::string_view word) const;
  static std::string restress(std::string_view pronunciation, std::string_view mark);
  static std::string appendPluralSuffix(std::string_view pronunciation);
  static std::vector<std::string> splitCaseRuns(std::string_view word);
  static std::optional<std::string> contractionStem(std::string_view word);

 private:
  struct Context;
  std::optional<std::string> homographForm(std::string_view word, int verb, int verbs, int noun,
                                           int past) const;
  std::string wordPronunciation(std::string_view word, const std::optional<std::string>& form,
                                const Context& context, bool& stressSinceReduction) const;
  std::string phrasePronunciation(const LuxTtsPhraseEntry& entry,
                                  const std::vector<std::string>& words,
                                  const Context& context) const;
  std::string compoundPronunciation(const std::vector<std::string>& parts, const Context& context,
                                    bool stressRight) const;
  bool isSpelledAllCaps(std::string_view word) const;

  LuxTtsG2pTables tables_;
};

}  // namespace corvane
