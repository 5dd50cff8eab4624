#include <unicode/uchar.h>

#include <array>
#include <map>
#include <set>

#include "engine/tts/frontend/digit_spell_out.h"
#include "engine/tts/frontend/french_phonology.h"
#include "engine/tts/frontend/kokoro_ane_lexicon.h"
#include "platform/text/characters.h"
#include "platform/text/icu_strings.h"
#include "platform/text/replace_all.h"
#include "platform/text/text_case.h"

namespace corvane::FrenchPhonology {

namespace {

using WordSet = std::set<std::string, std::less<>>;

struct Item {
  bool isWord = false;
  std::string phonemes;
  std::string word;
  bool hAspire = false;
  bool spaceBefore = false;
};

struct Phrase {
  std::vector<std::string> words;
  std::string phonemes;
};

const std::vector<Phrase>& frenchPhrases() {
  static const std::vector<Phrase> phrases{{{"tout", "le", "monde"}, "tulmˈɔ̃d"},
                                           {{"parce", "que"}, "paʁskˌə"},
                                           {{"est-ce", "que"}, "ɛs kə"},
                                           {{"c'est-à-dire"}, "sɛtadˈiʁ"},
                                           {{"etc"}, "ɛtseteʁˈa"}};
  return phrases;
}

const std::map<std::string, std::string, std::less<>>& elidedForms() {
  static const std::map<std::string, std::string, std::less<>> forms{
      {"jusqu", "ʒysk"}, {"lorsqu", "lɔʁsk"}, {"puisqu", "pɥisk"}, {"quoiqu", "kwak"}, {"qu", "k"},
      {"l", "l"},        {"d", "d"},          {"j", "ʒ"},          {"m", "m"},         {"n", "n"},
      {"s", "s"},        {"t", "t"},          {"c", "s"}};
  return forms;
}

const WordSet& functionWords() {
  static const WordSet words{
      "de",     "les",   "la",    "et",    "le",    "des",    "à",     "un",     "est",    "du",
      "en",     "une",   "que",   "qui",   "a",     "il",     "pour",  "dans",   "plus",   "sur",
      "au",     "ce",    "ou",    "se",    "qu",    "leur",   "aux",   "par",    "comme",  "mais",
      "autres", "vous",  "ne",    "tout",  "y",     "ils",    "on",    "leurs",  "peu",    "tous",
      "son",    "elle",  "cette", "car",   "ces",   "sa",     "autre", "elles",  "toute",  "ses",
      "chaque", "sans",  "sous",  "nous",  "entre", "très",   "nos",   "dont",   "où",     "vos",
      "tel",    "quand", "lors",  "vers",  "eu",    "toutes", "tels",  "près",   "non",    "celles",
      "furent", "me",    "ceux",  "notre", "quel",  "cet",    "telle", "quelle", "je",     "ni",
      "mes",    "chez",  "ça",    "quant", "dès",   "votre",  "faut",  "sommes", "l",      "d",
      "j",      "m",     "n",     "s",     "t",     "c",      "jusqu", "lorsqu", "puisqu", "te",
      "tu",     "mon",   "ma",    "ton",   "ta",    "pas",    "contre"};
  return words;
}

const WordSet& secondaryStressWords() {
  static const WordSet words{"avec",    "aussi",     "plusieurs", "cela",    "ainsi",  "beaucoup",
                             "après",   "plupart",   "quelques",  "encore",  "soit",   "assez",
                             "parmi",   "toujours",  "afin",      "presque", "alors",  "avant",
                             "mieux",   "durant",    "tandis",    "rien",    "depuis", "comment",
                             "quelque", "néanmoins", "jamais",    "loin",    "autour", "toutefois",
                             "lorsque", "puisque",   "lui"};
  return words;
}

bool endsPhrase(std::string_view text) {
  static const WordSet marks{",",      ".", "!", "?",  ";",      ":",     "\u2014",
                             "\u2026", "(", ")", "\"", "\u201C", "\u201D"};
  return marks.contains(text);
}

const WordSet& hyphenPronouns() {
  static const WordSet words{"il", "ils", "on", "vous", "nous", "tu",  "le",
                             "la", "les", "en", "y",    "lui",  "leur"};
  return words;
}

bool opensForLiaison(const std::string& phonemes) {
  const auto first = firstPhoneme(phonemes);
  return first && (isVowel(*first) || *first == U'w' || *first == U'j');
}

bool isNumberCharacter(std::string_view character) {
  const UChar32 first = platform::text::firstScalar(character);
  return first >= 0 && u_getIntPropertyValue(first, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

std::pair<std::string, bool> pronounceCompound(const std::string& rest,
                                               const PronunciationLookup& lookup) {
  std::vector<std::string> pieces;
  std::string current;
  for (const char c : rest) {
    if (c == '-') {
      if (!current.empty()) pieces.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) pieces.push_back(std::move(current));
  std::vector<std::pair<std::string, bool>> spoken;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const std::string& piece = pieces[k];
    if (k == 0) {
      spoken.push_back(pronounceWord(
          piece, functionWords().contains(piece) ? Stress::none : Stress::primary, lookup));
    } else if (piece == "t") {
      spoken.emplace_back("t", false);
    } else if (piece == "je") {
      spoken.emplace_back("ʒ", false);
    } else if (piece == "ce") {
      spoken.emplace_back("s", false);
    } else if (hyphenPronouns().contains(piece)) {
      spoken.push_back(pronounceWord(piece, Stress::none, lookup));
    } else if (piece == "moi" || piece == "toi") {
      spoken.push_back(pronounceWord(piece, Stress::secondary, lookup));
    } else {
      spoken.push_back(pronounceWord(piece, Stress::primary, lookup));
    }
  }
  std::string joined;
  for (std::size_t k = 0; k < spoken.size(); ++k) {
    const bool liaison =
        k + 1 < spoken.size() && !spoken[k + 1].second && opensForLiaison(spoken[k + 1].first);
    joined += liaison ? liaisonForm(pieces[k], spoken[k].first) : spoken[k].first;
  }
  return {joined, !spoken.empty() && spoken.front().second};
}

Item wordItem(const std::vector<Token>& tokens, std::size_t i, const KokoroAneLexicon& lexicon,
              const PronunciationLookup& lookup) {
  const Token& token = tokens[i];
  std::string w = platform::text::lowercased(token.text);
  const bool endedWithApostrophe = w.ends_with('\'');
  while (w.ends_with('\'')) w.pop_back();
  if (isAcronym(token.text)) return {true, spellLetters(w), w, false, token.spaceBefore};

  std::string prefix;
  std::string rest = w;
  const auto& forms = elidedForms();
  if (endedWithApostrophe && forms.contains(w)) {
    prefix = forms.find(w)->second;
    rest.clear();
  } else if (const auto apostrophe = w.find('\'');
             apostrophe != std::string::npos && !lexicon.lookup(w)) {
    if (const auto form = forms.find(std::string_view(w).substr(0, apostrophe));
        form != forms.end()) {
      prefix = form->second;
      rest = w.substr(apostrophe + 1);
    }
  }
  std::string core = rest;
  if (const auto apostrophe = rest.find('\'');
      apostrophe != std::string::npos &&
      forms.contains(std::string_view(rest).substr(0, apostrophe))) {
    core = rest.substr(apostrophe + 1);
  }

  Stress mode = functionWords().contains(core)          ? Stress::none
                : secondaryStressWords().contains(core) ? Stress::secondary
                                                        : Stress::primary;
  if (mode != Stress::primary && endsPhrase(i + 1 < tokens.size() ? tokens[i + 1].text : ".")) {
    mode = Stress::primary;
  }

  std::pair<std::string, bool> spoken{"", false};
  if (rest.find('-') != std::string::npos && mode == Stress::primary) {
    spoken = pronounceCompound(rest, lookup);
  } else if (!rest.empty()) {
    spoken = pronounceWord(rest, mode, lookup);
  }
  if (!prefix.empty()) spoken.first = correctPhonemes(prefix, "") + spoken.first;
  return {true, spoken.first, core, spoken.second, token.spaceBefore};
}

}  // namespace

std::vector<Token> tokenize(std::string_view text) {
  const std::vector<std::string_view> characters = platform::text::graphemes(text);
  std::vector<Token> tokens;
  bool pendingSpace = false;
  const auto isLetterAt = [&](std::size_t index) {
    return index < characters.size() && platform::text::isLetter(characters[index]);
  };
  for (std::size_t i = 0; i < characters.size();) {
    const std::string_view character = characters[i];
    if (platform::text::isWhitespace(character)) {
      pendingSpace = true;
      ++i;
      continue;
    }
    if (platform::text::isLetter(character)) {
      std::string word;
      while (isLetterAt(i)) word += characters[i++];
      while (i + 1 < characters.size() && (characters[i] == "'" || characters[i] == "-") &&
             isLetterAt(i + 1)) {
        word += characters[i++];
        while (isLetterAt(i)) word += characters[i++];
      }
      if (i < characters.size() && characters[i] == "'") word += characters[i++];
      tokens.push_back({std::move(word), true, pendingSpace});
      pendingSpace = false;
      continue;
    }
    if (isNumberCharacter(character) || character == "_") {
      ++i;
      continue;
    }
    tokens.push_back({std::string(character), false, pendingSpace});
    pendingSpace = false;
    ++i;
  }
  return tokens;
}

std::optional<std::pair<std::size_t, std::string>> matchPhrase(const std::vector<Token>& tokens,
                                                               std::size_t index) {
  for (const Phrase& phrase : frenchPhrases()) {
    const std::size_t m = phrase.words.size();
    if (index + m > tokens.size()) continue;
    bool matches = true;
    for (std::size_t k = 0; k < m && matches; ++k) {
      const Token& token = tokens[index + k];
      matches = token.isWord && platform::text::lowercased(token.text) == phrase.words[k];
    }
    if (matches) return std::make_pair(m, phrase.phonemes);
  }
  return std::nullopt;
}

std::string joinOutput(const std::vector<OutputEntry>& entries) {
  std::string out;
  bool previousIsWord = false;
  bool pending = false;
  for (const OutputEntry& entry : entries) {
    if (entry.spaceBefore) pending = true;
    if (entry.phonemes.empty()) continue;
    if (!out.empty() && (pending || (previousIsWord && entry.isWord))) out += ' ';
    out += entry.phonemes;
    previousIsWord = entry.isWord;
    pending = false;
  }
  return out;
}

std::string phonemize(std::string_view text, const KokoroAneLexicon& lexicon,
                      const PronunciationLookup& lookup) {
  // The tokenizer drops digits: a number the normalizer left is spoken, not lost.
  std::string prepared = spellOutDigitRuns(platform::text::precomposed(text), "fr");
  platform::text::replaceAll(prepared, "\u2019", "'");
  platform::text::replaceAll(prepared, "\u00AB", "\u201C");
  platform::text::replaceAll(prepared, "\u00BB", "\u201D");
  const std::vector<Token> tokens = tokenize(prepared);

  std::vector<Item> items;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& token = tokens[i];
    if (!token.isWord) {
      items.push_back({false, token.text, "", false, token.spaceBefore});
      continue;
    }
    if (const auto phrase = matchPhrase(tokens, i)) {
      const auto& [count, phonemes] = *phrase;
      items.push_back({true, phonemes, platform::text::lowercased(tokens[i + count - 1].text),
                       false, token.spaceBefore});
      i += count - 1;
      continue;
    }
    items.push_back(wordItem(tokens, i, lexicon, lookup));
  }

  std::vector<OutputEntry> entries;
  for (std::size_t k = 0; k < items.size(); ++k) {
    const Item& item = items[k];
    std::string phonemes = item.phonemes;
    if (item.isWord && k + 1 < items.size() && items[k + 1].isWord && !items[k + 1].hAspire &&
        opensForLiaison(items[k + 1].phonemes)) {
      phonemes = liaisonForm(item.word, phonemes);
    }
    entries.push_back({item.isWord, std::move(phonemes), item.spaceBefore});
  }
  return joinOutput(entries);
}

}  // namespace corvane::FrenchPhonology
