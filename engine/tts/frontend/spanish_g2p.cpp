#include "engine/tts/frontend/spanish_g2p.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <set>

#include "engine/tts/frontend/digit_spell_out.h"
#include "engine/tts/frontend/french_phonology.h"
#include "engine/tts/frontend/kokoro_ane_lexicon.h"
#include "platform/text/characters.h"
#include "platform/text/icu_strings.h"
#include "platform/text/replace_all.h"
#include "platform/text/text_case.h"
#include "platform/text/utf8.h"

namespace corvane::SpanishG2P {

namespace {

using platform::text::replaceAll;
using platform::text::utf32;
using platform::text::utf8;

enum class ItemKind { word, acronym, punctuation };

struct Item {
  ItemKind kind;
  std::string text;
  Stress stress;
};

const std::set<std::string>& unstressedWords() {
  static const std::set<std::string> words{
      "de", "la",  "el",  "en", "que", "y",  "los", "a",   "las", "se",   "del", "con",
      "su", "por", "o",   "al", "sus", "si", "lo",  "le",  "sin", "tras", "e",   "quien",
      "u",  "nos", "mis", "me", "te",  "mi", "tu",  "tus", "les", "os"};
  return words;
}

const std::set<std::string>& secondaryStressWords() {
  static const std::set<std::string> words{
      "para",   "como",     "entre",   "pero",    "cuando",   "sobre", "desde",
      "hacia",  "hasta",    "quienes", "bajo",    "aunque",   "donde", "mientras",
      "porque", "nuestros", "nuestra", "nuestro", "nuestras", "ante",  "cuanto"};
  return words;
}

bool isSpanishPunctuation(std::string_view text) {
  static const std::set<std::string, std::less<>> marks{
      ",", ".", "!",      "?",      ";",      ":",      "\u2014", "\u2026",
      "(", ")", "\u00AB", "\u00BB", "\u201C", "\u201D", "\""};
  return marks.contains(text);
}

bool isClosingPunctuation(std::string_view text) {
  static const std::set<std::string, std::less<>> marks{",", ".",      "!", "?",      ";",
                                                        ":", "\u2026", ")", "\u00BB", "\u201D"};
  return marks.contains(text);
}

bool isOpeningPunctuation(std::string_view text) {
  static const std::set<std::string, std::less<>> marks{"\u00BF", "\u00A1", "(", "\u00AB",
                                                        "\u201C"};
  return marks.contains(text);
}

bool isNasalPhone(char32_t c) {
  return std::u32string_view(U"mnɲŋ").find(c) != std::u32string_view::npos;
}

bool isVowelPhone(char32_t c) {
  return std::u32string_view(U"aeiouɛIAWOɪʊ").find(c) != std::u32string_view::npos;
}

bool opensToSpirant(char32_t next) {
  return isVowelPhone(next) ||
         std::u32string_view(U"ɾlwjr").find(next) != std::u32string_view::npos;
}

bool isStressMark(char32_t c) { return c == U'ˈ' || c == U'ˌ'; }

// Changes the last phone of the word piece before the current word when the next word's first
// phone assimilates it.
void assimilatePrevious(std::string& piece, char32_t first) {
  std::u32string scalars = utf32(piece);
  if (scalars.empty()) return;
  char32_t& last = scalars.back();
  if (last == U'n' && (first == U'p' || first == U'b')) {
    last = U'm';
  } else if (last == U'n' && (first == U'ɡ' || first == U'x')) {
    last = U'ŋ';
  } else if (last == U'd' &&
             std::u32string_view(U"aeiou").find(first) != std::u32string_view::npos) {
    last = U'ð';
  } else {
    return;
  }
  piece = utf8(scalars);
}

}  // namespace

std::vector<Token> tokenize(std::string_view text) {
  std::vector<Token> tokens;
  std::string word;
  for (const std::string_view character : platform::text::graphemes(text)) {
    if (platform::text::isLetter(character)) {
      word += character;
      continue;
    }
    if (!word.empty()) tokens.push_back({std::move(word), true});
    word.clear();
    const UChar32 first = platform::text::firstScalar(character);
    const bool numeric =
        first >= 0 && u_getIntPropertyValue(first, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
    if (platform::text::isWhitespace(character) || numeric || character == "_") continue;
    tokens.push_back({std::string(character), false});
  }
  if (!word.empty()) tokens.push_back({std::move(word), true});
  return tokens;
}

std::string applyAllophones(std::string_view phonemes, std::optional<char32_t> previous,
                            bool firstOnly) {
  const std::u32string p = utf32(phonemes);
  std::u32string out;
  bool processed = false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char32_t c = p[i];
    if (isStressMark(c)) {
      out.push_back(c);
      continue;
    }
    if (firstOnly && processed) {
      out.push_back(c);
      continue;
    }
    processed = true;
    std::optional<char32_t> next;
    for (std::size_t j = i + 1; j < p.size(); ++j) {
      if (!isStressMark(p[j])) {
        next = p[j];
        break;
      }
    }
    const bool stopContext = !previous || isNasalPhone(*previous);
    std::u32string phone(1, c);
    if (c == U'b' && !stopContext && next != U't') {
      phone = U"β";
    } else if (c == U'd' && next && !stopContext && opensToSpirant(*next)) {
      phone = U"ð";
    } else if (c == U'ɡ' && next && !stopContext && opensToSpirant(*next)) {
      phone = U"ɣ";
    } else if (c == U'n' && (next == U'b' || next == U'p' || next == U'f')) {
      phone = U"m";
    } else if (c == U'n' && (next == U'ɡ' || next == U'x')) {
      phone = U"ŋ";
    } else if (c == U'p' && next == U't') {
      phone = U"pː";
    }
    out += phone;
    previous = phone.back();
  }
  return utf8(out);
}

std::string joinPieces(const std::vector<std::pair<bool, std::string>>& pieces) {
  std::string joined;
  for (const auto& [isWord, text] : pieces) {
    if (isWord) {
      joined += text + " ";
    } else if (isClosingPunctuation(text)) {
      while (!joined.empty() && joined.back() == ' ') joined.pop_back();
      joined += text + " ";
    } else if (isOpeningPunctuation(text)) {
      joined += text;
    } else {
      joined += text + " ";
    }
  }
  return std::string(platform::text::trimmingHorizontalWhitespace(joined));
}

std::string phonemize(std::string_view text, const KokoroAneLexicon& lexicon) {
  std::string normalized = spellOutDigitRuns(platform::text::precomposed(text), "es");
  replaceAll(normalized, "\u00AB", "\u201C");
  replaceAll(normalized, "\u00BB", "\u201D");
  replaceAll(normalized, "'", " ");
  const std::vector<Token> tokens = tokenize(normalized);

  std::vector<Item> items;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& token = tokens[i];
    if (!token.isWord) {
      items.push_back({ItemKind::punctuation, token.text, Stress::primary});
      continue;
    }
    const std::string lower = platform::text::lowercased(token.text);
    Stress stress = unstressedWords().contains(lower)        ? Stress::none
                    : secondaryStressWords().contains(lower) ? Stress::secondary
                                                             : Stress::primary;
    // A function word before a pause is stressed.
    const std::string& following = i + 1 < tokens.size() ? tokens[i + 1].text : ".";
    if (stress != Stress::primary && isSpanishPunctuation(following)) stress = Stress::primary;
    items.push_back({isAcronym(token.text) ? ItemKind::acronym : ItemKind::word, lower, stress});
  }

  std::vector<std::pair<bool, std::string>> pieces;
  std::optional<char32_t> previous;
  for (const Item& item : items) {
    if (item.kind == ItemKind::punctuation) {
      pieces.emplace_back(false, item.text);
      if (isSpanishPunctuation(item.text)) previous.reset();
      continue;
    }
    std::string p;
    bool firstOnly = false;
    if (item.kind == ItemKind::acronym) {
      p = spellAcronym(item.text);
    } else if (const auto entry =
                   item.stress == Stress::primary ? lexicon.lookup(item.text) : std::nullopt) {
      p = *entry;
      firstOnly = true;
    } else {
      p = item.text == "y" ? "i" : phonemizeWord(item.text, item.stress);
    }
    const std::string q = applyAllophones(p, previous, firstOnly);
    const std::u32string bare = utf32(FrenchPhonology::stripStress(q));
    if (previous && !pieces.empty() && pieces.back().first && !bare.empty()) {
      assimilatePrevious(pieces.back().second, bare.front());
    }
    pieces.emplace_back(true, q);
    if (!bare.empty()) previous = bare.back();
  }
  return joinPieces(pieces);
}

}  // namespace corvane::SpanishG2P
