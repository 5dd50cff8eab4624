#include "app/text/loanword_accents.h"

#include <algorithm>
#include <array>
#include <memory>

#include "app/text/guarded_matching.h"
#include "platform/text/characters.h"
#include "platform/text/regex.h"
#include "platform/text/text_case.h"

namespace sayl {
namespace {

using platform::text::Regex;
using platform::text::RegexError;
using platform::text::RegexOptions;
using Entry = LoanwordAccents::Entry;
using Unit = LoanwordAccents::Unit;

constexpr std::string_view unknownToken = "<unk>";

constexpr std::array<std::string_view, 98> accentedSpellings{"cliché",
                                                             "clichés",
                                                             "clichéd",
                                                             "café",
                                                             "cafés",
                                                             "naïve",
                                                             "naïvely",
                                                             "naïveté",
                                                             "déjà",
                                                             "voilà",
                                                             "fiancé",
                                                             "fiancés",
                                                             "fiancée",
                                                             "fiancées",
                                                             "façade",
                                                             "façades",
                                                             "protégé",
                                                             "protégés",
                                                             "protégée",
                                                             "émigré",
                                                             "émigrés",
                                                             "attaché",
                                                             "attachés",
                                                             "communiqué",
                                                             "communiqués",
                                                             "touché",
                                                             "risqué",
                                                             "blasé",
                                                             "passé",
                                                             "sauté",
                                                             "sautéed",
                                                             "sautéing",
                                                             "flambé",
                                                             "flambéed",
                                                             "frappé",
                                                             "soufflé",
                                                             "soufflés",
                                                             "consommé",
                                                             "canapé",
                                                             "canapés",
                                                             "crudités",
                                                             "crème",
                                                             "brûlée",
                                                             "fraîche",
                                                             "entrée",
                                                             "entrées",
                                                             "soirée",
                                                             "soirées",
                                                             "séance",
                                                             "séances",
                                                             "éclair",
                                                             "éclairs",
                                                             "détente",
                                                             "dénouement",
                                                             "cortège",
                                                             "appliqué",
                                                             "macramé",
                                                             "née",
                                                             "ingénue",
                                                             "habitué",
                                                             "garçon",
                                                             "soupçon",
                                                             "maître",
                                                             "après",
                                                             "célèbre",
                                                             "ménage",
                                                             "jalapeño",
                                                             "jalapeños",
                                                             "piñata",
                                                             "piñatas",
                                                             "señor",
                                                             "señora",
                                                             "señorita",
                                                             "mañana",
                                                             "quinceañera",
                                                             "açaí",
                                                             "à la carte",
                                                             "à la mode",
                                                             "tête-à-tête",
                                                             "vis-à-vis",
                                                             "pied-à-terre",
                                                             "raison d'être",
                                                             "coup d'état",
                                                             "coup de grâce",
                                                             "pièce de résistance",
                                                             "bête noire",
                                                             "papier-mâché",
                                                             "chargé d'affaires",
                                                             "piña colada",
                                                             "piña coladas",
                                                             "El Niño",
                                                             "La Niña",
                                                             "Pokémon",
                                                             "Zoë",
                                                             "Citroën",
                                                             "Chloë",
                                                             "São Paulo",
                                                             "Curaçao"};

bool isSeparator(std::string_view character) { return character == " " || character == "-"; }

bool isApostrophe(std::string_view character) { return character == "'" || character == "\u2019"; }

// One ASCII scalar, or a carriage return with line feed.
bool isPlainAscii(std::string_view character) {
  return (character.size() == 1 && static_cast<unsigned char>(character[0]) < 0x80) ||
         character == "\r\n";
}

std::string foldedCharacter(std::string_view character) {
  const std::string folded = platform::text::foldedCaseAndDiacritics(character);
  return platform::text::characterCount(folded) == 1 ? folded : std::string(character);
}

Entry makeEntry(std::string_view spelling) {
  Entry entry;
  const std::string composed = platform::text::precomposed(spelling);
  for (const std::string_view character : platform::text::graphemes(composed)) {
    entry.accented.emplace_back(character);
    entry.plain.push_back(foldedCharacter(character));
  }
  return entry;
}

std::string entryPattern(const Entry& entry) {
  std::string pattern;
  for (std::size_t index = 0; index < entry.accented.size(); ++index) {
    const std::string& accented = entry.accented[index];
    if (isSeparator(accented)) {
      pattern += "[ \\-]";
    } else if (isApostrophe(accented)) {
      pattern += "['\u2019]";
    } else if (isPlainAscii(accented)) {
      pattern += Regex::escapedPattern(entry.plain[index]);
    } else {
      pattern += "(?:" + Regex::escapedPattern(entry.plain[index]) + "|<unk>)";
    }
  }
  return pattern;
}

struct Table {
  std::vector<Entry> entries;
  std::unique_ptr<const Regex> expression;
};

const Table& table() {
  static const Table built = [] {
    Table table;
    for (const std::string_view spelling : accentedSpellings) {
      table.entries.push_back(makeEntry(spelling));
    }
    std::vector<const Entry*> longestFirst;
    for (const Entry& entry : table.entries) longestFirst.push_back(&entry);
    std::stable_sort(longestFirst.begin(), longestFirst.end(), [](const Entry* a, const Entry* b) {
      return a->accented.size() > b->accented.size();
    });
    std::string alternatives;
    for (const Entry* entry : longestFirst) {
      if (!alternatives.empty()) alternatives += "|";
      alternatives += entryPattern(*entry);
    }
    try {
      table.expression = std::make_unique<const Regex>(
          "(?<![\\w>])(?:" + alternatives + ")(?!\\w|<unk>)", RegexOptions::caseInsensitive);
    } catch (const RegexError&) {
      table.expression = nullptr;
    }
    return table;
  }();
  return built;
}

bool startsWithUnknownToken(std::string_view text) {
  if (text.size() < unknownToken.size()) return false;
  for (std::size_t index = 0; index < unknownToken.size(); ++index) {
    const char c = text[index];
    const char lowered = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lowered != unknownToken[index]) return false;
  }
  return true;
}

bool containsUnknownToken(std::string_view text) {
  for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    if (startsWithUnknownToken(text.substr(at))) return true;
  }
  return false;
}

std::vector<Unit> unitsOf(std::string_view stretch) {
  std::vector<Unit> units;
  std::size_t nextStart = 0;  // where the next unit begins, in bytes
  for (const std::string_view character : platform::text::graphemes(stretch)) {
    const auto start = static_cast<std::size_t>(character.data() - stretch.data());
    if (start < nextStart) continue;
    if (character == "<" && startsWithUnknownToken(stretch.substr(start))) {
      units.emplace_back(LoanwordAccents::Unknown{});
      nextStart = start + unknownToken.size();
      continue;
    }
    units.emplace_back(std::string(character));
    nextStart = start + character.size();
  }
  return units;
}

bool matchesUnits(const Entry& entry, const std::vector<Unit>& units) {
  if (units.size() != entry.accented.size()) return false;
  for (std::size_t index = 0; index < units.size(); ++index) {
    const std::string& accented = entry.accented[index];
    const std::string* character = std::get_if<std::string>(&units[index]);
    if (isSeparator(accented)) {
      if (!character || !isSeparator(*character)) return false;
    } else if (isApostrophe(accented)) {
      if (!character || !isApostrophe(*character)) return false;
    } else if (!character) {
      if (isPlainAscii(accented)) return false;
    } else if (foldedCharacter(*character) != entry.plain[index]) {
      return false;
    }
  }
  return true;
}

std::string rebuildAccented(const Entry& entry, const std::vector<Unit>& units,
                            bool keepCharacters) {
  std::size_t cased = 0;
  std::size_t upper = 0;
  for (const Unit& unit : units) {
    const std::string* character = std::get_if<std::string>(&unit);
    if (!character || !platform::text::isCased(*character)) continue;
    ++cased;
    if (platform::text::isUppercase(*character)) ++upper;
  }
  const bool allCaps = cased >= 2 && upper == cased;

  std::string word;
  for (std::size_t index = 0; index < units.size(); ++index) {
    const std::string& accented = entry.accented[index];
    const std::string* character = std::get_if<std::string>(&units[index]);
    if (!character) {
      word += allCaps ? platform::text::uppercased(accented) : accented;
    } else if (keepCharacters || !platform::text::isLetter(accented)) {
      word += *character;
    } else if (platform::text::isUppercase(*character)) {
      word += platform::text::uppercased(accented);
    } else {
      word += accented;
    }
  }
  return word;
}

bool hasUnknown(const std::vector<Unit>& units) {
  return std::any_of(units.begin(), units.end(), [](const Unit& unit) {
    return std::holds_alternative<LoanwordAccents::Unknown>(unit);
  });
}

}  // namespace

const std::vector<Entry>& LoanwordAccents::entries() { return table().entries; }

std::string LoanwordAccents::restore(std::string_view text, bool restorePlainSpellings) {
  if (!restorePlainSpellings && !containsUnknownToken(text)) return std::string(text);
  const Table& loanwords = table();
  if (!loanwords.expression) return std::string(text);
  const std::vector<platform::text::RegexMatch> matches =
      matchesOrNone(*loanwords.expression, text);
  std::string result(text);
  for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
    const std::string_view stretch =
        std::string_view(result).substr(match->range().location, match->range().length);
    const std::vector<Unit> units = unitsOf(stretch);
    if (!restorePlainSpellings && !hasUnknown(units)) continue;
    const auto fits = std::find_if(loanwords.entries.begin(), loanwords.entries.end(),
                                   [&](const Entry& entry) { return matchesUnits(entry, units); });
    if (fits == loanwords.entries.end()) continue;
    result.replace(match->range().location, match->range().length,
                   rebuildAccented(*fits, units, !restorePlainSpellings));
  }
  return result;
}

}  // namespace sayl
