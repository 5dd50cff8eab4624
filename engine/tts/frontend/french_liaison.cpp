#include <set>

#include "engine/tts/frontend/french_phonology.h"
#include "platform/text/regex.h"
#include "platform/text/utf8.h"

namespace corvane::FrenchPhonology {

namespace {

using WordSet = std::set<std::string, std::less<>>;

const WordSet& zFinalNumerals() {
  static const WordSet words{"six", "dix"};
  return words;
}

const WordSet& zLiaisonWords() {
  static const WordSet words{"plus",     "nous",   "vous",  "sous",  "dans", "pas",    "mais",
                             "très",     "jamais", "trois", "moins", "puis", "depuis", "alors",
                             "toujours", "après",  "dès",   "chez",  "assez"};
  return words;
}

const WordSet& tLiaisonWords() {
  static const WordSet words{"tout",   "sont",    "ont",    "fait",  "peut",  "doit",
                             "vont",   "font",    "dont",   "quand", "grand", "petit",
                             "avant",  "pendant", "devant", "était", "est",   "soit",
                             "furent", "sept",    "huit",   "vingt", "fort"};
  return words;
}

const WordSet& nasalLiaisonWords() {
  static const WordSet words{"en",    "on",   "un",  "bien",    "son",   "mon", "ton",
                             "aucun", "rien", "bon", "certain", "plein", "lun"};
  return words;
}

bool endsWithAny(std::string_view word, std::initializer_list<std::string_view> endings) {
  for (const std::string_view ending : endings) {
    if (word.ends_with(ending)) return true;
  }
  return false;
}

}  // namespace

std::string liaisonForm(std::string_view word, std::string_view phonemes) {
  std::string w(word);
  std::erase(w, '\'');
  if (w.empty()) return std::string(phonemes);
  const std::u32string letters = platform::text::utf32(w);
  const char32_t last = letters.back();
  const std::u32string scalars = platform::text::utf32(phonemes);
  const auto finalIndex = lastPhonemeIndex(phonemes);
  if (!finalIndex) return std::string(phonemes);
  const char32_t f = scalars[*finalIndex];
  const std::string unchanged(phonemes);
  const auto append = [&](char32_t c) {
    std::u32string changed = scalars;
    changed.push_back(c);
    return platform::text::utf8(changed);
  };
  const auto replaceFinal = [&](char32_t c) {
    std::u32string changed = scalars;
    changed.back() = c;
    return platform::text::utf8(changed);
  };
  switch (last) {
    case U's':
    case U'x':
    case U'z':
      if (f == U'z' || f == U's') {
        if (zFinalNumerals().contains(w)) return replaceFinal(U'z');
        if (w.ends_with("es")) return append(U'z');
        return unchanged;
      }
      if (zLiaisonWords().contains(w)) return append(U'z');
      if (endsWithAny(w, {"is", "us", "és"})) return unchanged;
      return append(U'z');
    case U'n':
      return f == U'\u0303' && nasalLiaisonWords().contains(w) ? append(U'n') : unchanged;
    case U't':
    case U'd':
      if (w.ends_with("ent") && isConsonant(f)) return append(U't');
      if (f == U't' || f == U'd') return unchanged;
      if (tLiaisonWords().contains(w)) return append(U't');
      if (endsWithAny(w, {"ait", "aient", "eut", "ont"})) return append(U't');
      return unchanged;
    case U'f':
      return w == "neuf" && f == U'f' ? replaceFinal(U'v') : unchanged;
    case U'p':
      return (w == "trop" || w == "beaucoup") && f != U'p' ? append(U'p') : unchanged;
    default:
      return unchanged;
  }
}

}  // namespace corvane::FrenchPhonology
