#include <array>

#include "engine/tts/luxtts/frontend/luxtts_g2p.h"
#include "engine/tts/luxtts/frontend/luxtts_g2p_text.h"

namespace corvane {

namespace {

namespace T = LuxTtsG2pText;

bool isOneOf(std::string_view symbol, std::initializer_list<std::string_view> set) {
  for (const std::string_view member : set) {
    if (member == symbol) return true;
  }
  return false;
}

std::string fallbackApostrophes(std::string_view word) {
  std::string text(word);
  for (std::size_t at = 0; (at = text.find("’", at)) != std::string::npos;) {
    text.replace(at, std::string_view("’").size(), "'");
    ++at;
  }
  return text;
}

bool hasSuffix(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::string LuxTtsG2p::restress(std::string_view pronunciation, std::string_view mark) {
  std::string result;
  bool placed = false;
  for (const std::string_view symbol : T::scalars(pronunciation)) {
    if (symbol == T::primaryStress || symbol == T::secondaryStress) continue;
    if (!placed && T::isVowel(symbol)) {
      result += mark;
      placed = true;
    }
    result += symbol;
  }
  return placed ? result : std::string(mark) + result;
}

std::string LuxTtsG2p::appendPluralSuffix(std::string_view pronunciation) {
  if (pronunciation.empty()) return {};
  const std::string_view last = T::lastScalar(pronunciation);
  if (isOneOf(last, {"s", "z", "ʃ", "ʒ"})) return std::string(pronunciation) + "ɪz";
  if (isOneOf(last, {"p", "t", "k", "f", "θ", "s", "ʃ"})) return std::string(pronunciation) + "s";
  return std::string(pronunciation) + "z";
}

std::string LuxTtsG2p::spellLetters(std::string_view word) const {
  std::vector<std::string> kept;
  const std::string lower = T::lowercased(word);
  for (const std::string_view symbol : T::scalars(lower)) {
    if (T::isAlphabetic(T::firstScalar(symbol))) kept.emplace_back(symbol);
  }
  std::string result;
  for (std::size_t index = 0; index < kept.size(); ++index) {
    const auto letter = tables_.letters.find(kept[index]);
    // Not a conditional of a string and "": that makes a temporary string the view outlives.
    std::string_view name;
    if (letter != tables_.letters.end()) name = letter->second;
    result += restress(name, index + 1 == kept.size() ? T::primaryStress : T::secondaryStress);
  }
  return result;
}

std::vector<std::string> LuxTtsG2p::splitCaseRuns(std::string_view word) {
  const std::vector<std::string_view> symbols = T::scalars(word);
  const auto lowerOrApostrophe = [&symbols](std::size_t index) {
    return index < symbols.size() &&
           (T::isLowercase(T::firstScalar(symbols[index])) || symbols[index] == "'");
  };
  std::vector<std::string> parts;
  std::string current;
  const auto finish = [&parts, &current] {
    if (!current.empty()) parts.push_back(current);
    current.clear();
  };
  for (std::size_t index = 0; index < symbols.size();) {
    if (T::isUppercase(T::firstScalar(symbols[index]))) {
      std::size_t end = index;
      while (end < symbols.size() && T::isUppercase(T::firstScalar(symbols[end]))) ++end;
      if (!lowerOrApostrophe(end)) {
        finish();
        std::string run;
        for (std::size_t at = index; at < end; ++at) run += symbols[at];
        parts.push_back(run);
      } else {
        if (end - index >= 2) {
          finish();
          std::string run;
          for (std::size_t at = index; at + 1 < end; ++at) run += symbols[at];
          parts.push_back(run);
        }
        finish();
        current = std::string(symbols[end - 1]);
        while (lowerOrApostrophe(end)) current += symbols[end++];
        finish();
      }
      index = end;
    } else {
      current += symbols[index++];
      while (lowerOrApostrophe(index)) current += symbols[index++];
      finish();
    }
  }
  finish();
  return parts;
}

std::string LuxTtsG2p::fallbackPronunciation(std::string_view word) const {
  const std::string s = T::lowercased(fallbackApostrophes(word));
  for (const std::string_view ending : {std::string_view("'s"), std::string_view("s'")}) {
    if (hasSuffix(s, ending)) {
      const LuxTtsLexiconRow* row = lookupRow(std::string_view(s).substr(0, s.size() - 2));
      if (row != nullptr) return appendPluralSuffix(row->mid);
    }
  }
  if (hasSuffix(s, "s")) {
    const LuxTtsLexiconRow* row = lookupRow(std::string_view(s).substr(0, s.size() - 1));
    if (row != nullptr) return appendPluralSuffix(row->mid);
  }
  if (T::scalarCount(word) >= 2 && T::uppercased(word) == word &&
      word.find('\'') == std::string_view::npos) {
    return spellLetters(word);
  }
  const std::vector<std::string> parts = splitCaseRuns(word);
  if (parts.size() < 2) return spellLetters(word);
  std::string result;
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const std::string& part = parts[index];
    std::string spoken;
    if (T::scalarCount(part) == 1 && T::isAlphabetic(T::firstScalar(part))) {
      const auto letter = tables_.letters.find(T::lowercased(part));
      spoken = restress(letter != tables_.letters.end() ? letter->second : "", T::primaryStress);
    } else if (const LuxTtsLexiconRow* row = lookupRow(part)) {
      spoken = row->mid;
    } else {
      spoken = fallbackPronunciation(part);
    }
    if (index > 0) result += ' ';
    result += spoken;
  }
  return result;
}

}  // namespace corvane
