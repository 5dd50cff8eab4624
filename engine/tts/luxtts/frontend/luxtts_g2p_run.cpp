#include <algorithm>

#include "engine/tts/luxtts/frontend/luxtts_g2p.h"
#include "engine/tts/luxtts/frontend/luxtts_g2p_text.h"

namespace corvane {

namespace {

namespace T = LuxTtsG2pText;

enum class RunUnitKind { phrase, word, hyph, literal };

struct RunUnit {
  RunUnitKind kind = RunUnitKind::word;
  const LuxTtsPhraseEntry* entry = nullptr;
  std::size_t first = 0;
  std::size_t count = 1;
  std::optional<std::string> form;
  bool pauseBefore = false;
};

bool phraseIsAcceptable(const LuxTtsPhraseEntry& entry, bool reachesEnd, bool atRunStart) {
  if (entry.mid || entry.midcap || entry.vowel || entry.rvar) return true;
  if (reachesEnd && entry.final) return true;
  return atRunStart && (entry.start || entry.startcap) && (!entry.atEndOnly || reachesEnd);
}

void decayWindows(int& verb, int& verbs, int& noun, int& past) {
  verb = std::max(verb - 1, 0);
  verbs = std::max(verbs - 1, 0);
  noun = std::max(noun - 1, 0);
  past = std::max(past - 1, 0);
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string withApostrophes(std::string_view word) {
  std::string text(word);
  for (std::size_t at = 0; (at = text.find("’", at)) != std::string::npos;) {
    text.replace(at, std::string_view("’").size(), "'");
    ++at;
  }
  return text;
}

// The linking variant of an unstressed form before a vowel: the "ɹ" or flap that the full form
// gains there, carried over to the reduced form.
std::string reducedForm(const LuxTtsLexiconRow& row, bool nextVowel) {
  const std::string unstr(*row.unstr);
  if (row.vowel && nextVowel && !row.mid.empty()) {
    const std::string_view last = T::lastScalar(row.mid);
    if (std::string(row.mid) + "ɹ" == *row.vowel && endsWith(unstr, last)) return unstr + "ɹ";
    if (std::string(T::withoutLastScalar(row.mid)) + "ɾ" == *row.vowel && endsWith(unstr, last)) {
      return std::string(T::withoutLastScalar(unstr)) + "ɾ";
    }
  }
  return unstr;
}

}  // namespace

struct LuxTtsG2p::Context {
  bool atEnd = false;
  bool atStart = false;
  std::string_view next;  // empty: nothing follows
  bool nextIsBoundary = false;
};

std::optional<std::string> LuxTtsG2p::contractionStem(std::string_view word) {
  const std::string s = T::lowercased(withApostrophes(word));
  if (s == "i" && word != "I") return std::nullopt;
  if (s == "won't") return "will";
  if (s == "can't") return "can";
  if (s == "shan't") return "shall";
  if (endsWith(s, "n't")) return s.substr(0, s.size() - 3);
  if (endsWith(s, "'ll")) return "will";
  if (endsWith(s, "'ve")) return "have";
  if (endsWith(s, "'s")) return "is";
  return s;
}

std::optional<std::string> LuxTtsG2p::homographForm(std::string_view word, int verb, int verbs,
                                                    int noun, int past) const {
  if (verb > 0) return "verb";
  if (verbs > 0 && endsWith(T::lowercased(word), "s")) return "verb";
  if (past > 0) return "past";
  if (noun > 0) return "noun";
  return std::nullopt;
}

bool LuxTtsG2p::isSpelledAllCaps(std::string_view word) const {
  if (T::scalarCount(word) < 2 || T::uppercased(word) != word) return false;
  for (const std::string_view symbol : T::scalars(word)) {
    if (!T::isAlphabetic(T::firstScalar(symbol))) return false;
  }
  return !tables_.allcapsWords.contains(T::lowercased(word));
}

std::string LuxTtsG2p::wordPronunciation(std::string_view word,
                                         const std::optional<std::string>& form,
                                         const Context& context, bool& stressSinceReduction) const {
  if (isSpelledAllCaps(word)) return spellLetters(word);
  if (form) {
    const auto forms = tables_.homographs.find(T::lowercased(word));
    if (forms != tables_.homographs.end()) {
      const auto pronunciation = forms->second.find(*form);
      if (pronunciation != forms->second.end()) return pronunciation->second;
    }
  }
  const LuxTtsLexiconRow* row = lookupRow(word);
  if (row == nullptr) return fallbackPronunciation(word);
  if (context.atEnd) return std::string(row->final.value_or(row->mid));
  const bool nextVowel = T::isVowel(context.next);
  if (row->unstr && !stressSinceReduction && !context.nextIsBoundary) {
    stressSinceReduction = false;
    return reducedForm(*row, nextVowel);
  }
  if (context.nextIsBoundary) return std::string(row->pause.value_or(row->mid));
  if (context.next == "ɹ" && row->rvar) return std::string(*row->rvar);
  if (nextVowel && row->vowel) return std::string(*row->vowel);
  if (context.atStart && row->start) return std::string(*row->start);
  return std::string(row->mid);
}

std::string LuxTtsG2p::phrasePronunciation(const LuxTtsPhraseEntry& entry,
                                           const std::vector<std::string>& words,
                                           const Context& context) const {
  const bool capFirst = !words.empty() && T::isUppercase(T::firstScalar(words.front()));
  if (context.atStart) {
    if (capFirst && entry.startcap) return *entry.startcap;
    if (entry.start) return *entry.start;
  }
  if (context.atEnd && entry.final) return *entry.final;
  if (!context.next.empty() && !context.nextIsBoundary && !context.atEnd) {
    if (context.next == "ɹ" && entry.rvar) return *entry.rvar;
    if (T::isVowel(context.next) && entry.vowel) return *entry.vowel;
  }
  if (!context.atEnd) {
    if (capFirst && entry.midcap) return *entry.midcap;
    if (entry.mid) return *entry.mid;
  }
  std::string joined;
  for (std::size_t index = 0; index < words.size(); ++index) {
    const LuxTtsLexiconRow* row = lookupRow(words[index]);
    std::string part;
    if (row == nullptr) {
      part = fallbackPronunciation(words[index]);
    } else if (context.atEnd && index + 1 == words.size()) {
      part = row->final.value_or(row->mid);
    } else {
      part = row->mid;
    }
    if (index > 0) joined += ' ';
    joined += part;
  }
  return joined;
}

std::string LuxTtsG2p::compoundPronunciation(const std::vector<std::string>& parts,
                                             const Context& context, bool stressRight) const {
  std::string joined;
  for (const std::string& part : parts) {
    if (!joined.empty()) joined += '-';
    joined += part;
  }
  if (lookupRow(joined) != nullptr) {
    bool stress = stressRight;
    return wordPronunciation(joined, std::nullopt, context, stress);
  }
  std::string result;
  for (std::size_t index = 0; index + 1 < parts.size(); ++index) {
    const LuxTtsLexiconRow* row = lookupRow(parts[index]);
    result += row != nullptr ? std::string(row->mid) : fallbackPronunciation(parts[index]);
  }
  const std::string& last = parts.back();
  if (isSpelledAllCaps(last)) return result + spellLetters(last);
  const LuxTtsLexiconRow* row = lookupRow(last);
  if (row == nullptr) return result + fallbackPronunciation(last);
  if (context.atEnd) return result + std::string(row->final.value_or(row->mid));
  const bool nextVowel = T::isVowel(context.next);
  if (row->unstr && !stressRight && !context.nextIsBoundary) {
    return result + reducedForm(*row, nextVowel);
  }
  if (context.nextIsBoundary) return result + std::string(row->pause.value_or(row->mid));
  if (context.next == "ɹ" && row->rvar) return result + std::string(*row->rvar);
  if (nextVowel && row->vowel) return result + std::string(*row->vowel);
  return result + std::string(row->mid);
}

std::vector<std::string> LuxTtsG2p::pronounceRun(const std::vector<Item>& items,
                                                 const std::vector<bool>& flags) const {
  const std::size_t itemCount = items.size();
  const auto flagAt = [&flags](std::size_t index) { return index < flags.size() && flags[index]; };

  std::vector<RunUnit> units;
  for (std::size_t index = 0; index < itemCount;) {
    RunUnit unit;
    unit.first = index;
    if (items[index].kind == ItemKind::literal) {
      unit.kind = RunUnitKind::literal;
    } else if (items[index].kind == ItemKind::hyph) {
      unit.kind = RunUnitKind::hyph;
    } else {
      const auto longest = static_cast<std::size_t>(std::min<std::int64_t>(
          tables_.maxPhraseLength, static_cast<std::int64_t>(itemCount - index)));
      for (std::size_t n = longest; n >= 2; --n) {
        bool usable = true;
        std::string key;
        for (std::size_t at = index; at < index + n && usable; ++at) {
          usable = items[at].kind == ItemKind::word && (at == index || !flagAt(at));
          if (at > index) key += ' ';
          key += T::lowercased(items[at].text);
        }
        if (!usable) continue;
        const auto phrase = tables_.phrases.find(key);
        if (phrase != tables_.phrases.end() &&
            phraseIsAcceptable(phrase->second, index + n == itemCount, index == 0)) {
          unit.kind = RunUnitKind::phrase;
          unit.entry = &phrase->second;
          unit.count = n;
          break;
        }
      }
    }
    index += unit.count;
    units.push_back(unit);
  }

  int verb = 0, verbs = 0, noun = 0, past = 0;
  int sincePause = 0;
  for (RunUnit& unit : units) {
    int count = flagAt(unit.first) ? 0 : sincePause;
    if (unit.kind == RunUnitKind::word) {
      const std::string& word = items[unit.first].text;
      unit.form = homographForm(word, verb, verbs, noun, past);
      if (tables_.pauseWords.contains(T::lowercased(word)) && count >= 2 &&
          unit.first + 1 != itemCount) {
        unit.pauseBefore = true;
        count = 0;
      }
    }
    sincePause = count;
    for (std::size_t at = unit.first; at < unit.first + unit.count; ++at) {
      if (items[at].kind == ItemKind::word) {
        const std::optional<std::string> stem = contractionStem(items[at].text);
        if (stem) {
          if (tables_.pastf.contains(*stem)) {
            past = 3, verb = 0, noun = 0;
          } else if (tables_.verbf.contains(*stem)) {
            verb = 2, verbs = 0, noun = 0;
          } else if (tables_.verbsf.contains(*stem)) {
            verbs = 2, verb = 0, noun = 0, past = 0;
          } else if (tables_.nounf.contains(*stem)) {
            noun = 2, verb = 0, verbs = 0, past = 0;
          }
        }
        if (!stem || !tables_.verbextend.contains(*stem)) decayWindows(verb, verbs, noun, past);
      }
      if (!unit.pauseBefore) ++sincePause;
    }
  }

  std::vector<std::string> results(units.size());
  std::string nextPhoneme;
  bool nextIsBoundary = false;
  bool stressRight = false;
  bool stressSinceReduction = false;
  for (std::size_t u = units.size(); u-- > 0;) {
    const RunUnit& unit = units[u];
    const Context context{unit.first + unit.count == itemCount, unit.first == 0, nextPhoneme,
                          nextIsBoundary};
    std::string result;
    switch (unit.kind) {
      case RunUnitKind::literal:
        result = items[unit.first].text;
        break;
      case RunUnitKind::phrase: {
        std::vector<std::string> words;
        for (std::size_t at = unit.first; at < unit.first + unit.count; ++at) {
          words.push_back(items[at].text);
        }
        result = phrasePronunciation(*unit.entry, words, context);
        break;
      }
      case RunUnitKind::hyph:
        result = compoundPronunciation(items[unit.first].parts, context, stressRight);
        stressSinceReduction = stressRight;
        break;
      case RunUnitKind::word:
        result =
            wordPronunciation(items[unit.first].text, unit.form, context, stressSinceReduction);
        break;
    }
    if (T::contains(result, T::primaryStress)) {
      stressRight = true;
      stressSinceReduction = true;
    }
    nextPhoneme = std::string(T::firstPhoneme(result));
    nextIsBoundary = unit.pauseBefore || flagAt(unit.first);
    results[u] = std::move(result);
  }
  return results;
}

}  // namespace corvane
