#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

struct KokoroAneLexicon;

// Spanish text to the phoneme string of the Kokoro Spanish voice: words and punctuation, the
// stress each word carries, phonemes from the lexicon or from spelling rules, and the allophones
// of b, d, g and n within and across words. Pure functions over constant tables.
namespace SpanishG2P {

enum class Stress { primary, secondary, none };

struct Token {
  std::string text;
  bool isWord = false;
  bool operator==(const Token&) const = default;
};

std::string phonemize(std::string_view text, const KokoroAneLexicon& lexicon);
std::vector<Token> tokenize(std::string_view text);
// `previous` is the last phone before the word; none stands for a pause. With `firstOnly` only
// the first phone may change (a lexicon entry keeps the rest as written).
std::string applyAllophones(std::string_view phonemes, std::optional<char32_t> previous,
                            bool firstOnly);
// (is-word, text) pieces joined with the spacing of Spanish punctuation.
std::string joinPieces(const std::vector<std::pair<bool, std::string>>& pieces);

// One word by the spelling rules: segments, syllables, the stressed syllable, marks.
std::string phonemizeWord(std::string_view word, Stress mode);
bool isAcronym(std::string_view token);
std::string spellAcronym(std::string_view token);

}  // namespace SpanishG2P

}  // namespace corvane
