#include "engine/tts/frontend/french_phonology.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/text/characters.h"
#include "platform/text/regex.h"
#include "platform/text/utf8.h"

namespace corvane::FrenchPhonology {

namespace {

using platform::text::utf32;
using platform::text::utf8;

constexpr std::u32string_view frenchVowels = U"aeiouyøœɛɔɑəɜ";
constexpr std::u32string_view frenchConsonants = U"bdfɡklmnpstvzʃʒʁjwɲŋ";
constexpr std::u32string_view liquidsAndGlide = U"ʁlj";

bool isLiquidOrGlide(char32_t c) { return liquidsAndGlide.find(c) != std::u32string_view::npos; }
bool isStressMark(char32_t c) { return c == U'ˈ' || c == U'ˌ'; }

// Patterns are compiled once; one that cannot be built, or a match that runs out of time,
// counts as no match.
const platform::text::Regex* frenchRegex(std::string_view pattern) {
  static std::mutex mutex;
  static std::unordered_map<std::string, std::unique_ptr<platform::text::Regex>> compiled;
  const std::lock_guard lock(mutex);
  auto [entry, inserted] = compiled.try_emplace(std::string(pattern));
  if (inserted) {
    try {
      entry->second = std::make_unique<platform::text::Regex>(pattern);
    } catch (const platform::text::RegexError&) {
      entry->second = nullptr;
    }
  }
  return entry->second.get();
}

bool frenchMatches(std::string_view text, std::string_view pattern) {
  const auto* regex = frenchRegex(pattern);
  if (regex == nullptr) return false;
  try {
    return !regex->matches(text).empty();
  } catch (const platform::text::RegexError&) {
    return false;
  }
}

std::string frenchReplacing(std::string_view text, std::string_view pattern,
                            std::string_view replacement) {
  const auto* regex = frenchRegex(pattern);
  if (regex == nullptr) return std::string(text);
  try {
    return regex->replacingMatches(text, replacement);
  } catch (const platform::text::RegexError&) {
    return std::string(text);
  }
}

void replaceEvery(std::u32string& text, std::u32string_view from, std::u32string_view to) {
  for (std::size_t at = text.find(from); at != std::u32string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

bool isFrenchVowelLetter(std::string_view character) {
  return character.size() == 1 &&
         std::string_view("aeiouy").find(character[0]) != std::string_view::npos;
}

}  // namespace

bool isVowel(char32_t scalar) { return frenchVowels.find(scalar) != std::u32string_view::npos; }

bool isConsonant(char32_t scalar) {
  return frenchConsonants.find(scalar) != std::u32string_view::npos;
}

int stressIndex(std::u32string_view scalars) {
  int last = -1;
  for (int i = static_cast<int>(scalars.size()) - 1; i >= 0; --i) {
    if (isVowel(scalars[static_cast<std::size_t>(i)])) {
      last = i;
      break;
    }
  }
  if (last < 0 || scalars[static_cast<std::size_t>(last)] != U'ə' || last == 0) return last;
  for (int i = last - 1; i >= 0; --i) {
    if (isVowel(scalars[static_cast<std::size_t>(i)])) return i;
  }
  return last;
}

std::string applyStress(std::string_view phonemes, Stress mode) {
  if (mode == Stress::none) return std::string(phonemes);
  std::u32string scalars = utf32(phonemes);
  const int index = stressIndex(scalars);
  if (index < 0) return std::string(phonemes);
  scalars.insert(scalars.begin() + index, mode == Stress::primary ? U'ˈ' : U'ˌ');
  return utf8(scalars);
}

std::string stripStress(std::string_view phonemes) {
  std::u32string scalars = utf32(phonemes);
  std::erase_if(scalars, isStressMark);
  return utf8(scalars);
}

std::optional<char32_t> firstPhoneme(std::string_view phonemes) {
  for (const char32_t c : utf32(phonemes)) {
    if (!isStressMark(c)) return c;
  }
  return std::nullopt;
}

std::optional<std::size_t> lastPhonemeIndex(std::string_view phonemes) {
  const std::u32string scalars = utf32(phonemes);
  for (std::size_t i = scalars.size(); i > 0; --i) {
    if (!isStressMark(scalars[i - 1])) return i - 1;
  }
  return std::nullopt;
}

bool containsScalar(std::string_view text, char32_t scalar) {
  return utf32(text).find(scalar) != std::u32string::npos;
}

std::vector<std::string> captures(std::string_view text, std::string_view pattern) {
  std::vector<std::string> found;
  const auto* regex = frenchRegex(pattern);
  if (regex == nullptr) return found;
  try {
    for (const auto& match : regex->matches(text)) {
      if (const auto group = match.group(1))
        found.emplace_back(text.substr(group->location, group->length));
    }
  } catch (const platform::text::RegexError&) {
    return {};
  }
  return found;
}

std::string correctPhonemes(std::string_view phonemes, std::string_view word) {
  std::u32string s = utf32(phonemes);
  replaceEvery(s, U"g", U"ɡ");
  replaceEvery(s, U"ɥ", U"y");
  replaceEvery(s, U"ʼ", U"");
  replaceEvery(s, U"‿", U"");

  if (!word.empty() && frenchMatches(word, "b[tsc]")) {
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
      if (s[i] == U'p' && (s[i + 1] == U't' || s[i + 1] == U's' || s[i + 1] == U'k')) {
        s[i] = U'b';
        break;
      }
    }
  }

  const std::vector<std::string_view> letters = platform::text::graphemes(word);
  if (s.size() >= 2 && letters.size() >= 3 && letters[1] == "e" &&
      !isFrenchVowelLetter(letters[0]) && !isFrenchVowelLetter(letters[2]) && letters[2] != "s" &&
      letters[2] != "x" && (letters.size() == 3 || letters[2] != letters[3]) && isConsonant(s[0]) &&
      isConsonant(s[1]) && !isLiquidOrGlide(s[1])) {
    s.insert(s.begin() + 1, U'ə');
  }

  for (const std::string& doubled : captures(word, "e(ll|ss|tt|nn|mm|rr)")) {
    const std::u32string consonant =
        doubled == "rr" ? U"ʁ" : std::u32string(1, static_cast<char32_t>(doubled[0]));
    const std::u32string target = U"e" + consonant;
    if (const auto at = s.find(target); at != std::u32string::npos) s[at] = U'ɛ';
  }

  const int stressed = stressIndex(s);
  const bool doubledO = !word.empty() && frenchMatches(word, "o(mm|nn|pp|ll|tt|rr|ff|cc)");
  const bool wordHasOe = containsScalar(word, U'œ');
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n; ++i) {
    const bool beforeStress = static_cast<int>(i) < stressed;
    const char32_t next = i + 1 < n ? s[i + 1] : 0;
    if (s[i] == U'œ') {
      if (i + 1 == n || next == U'\u0303') continue;
      if (beforeStress ||
          (std::u32string_view(U"vptb").find(next) != std::u32string_view::npos && !wordHasOe)) {
        s[i] = U'ø';
      }
    } else if (s[i] == U'ɔ' && next != U'\u0303' && beforeStress) {
      const bool closed =
          i + 2 < n && isConsonant(s[i + 1]) && isConsonant(s[i + 2]) && !isLiquidOrGlide(s[i + 2]);
      if (!closed && !doubledO) s[i] = U'o';
    }
  }

  if (s.size() >= 5) {
    for (std::size_t i = 2; i + 2 < s.size(); ++i) {
      if (s[i] == U'ə' && isConsonant(s[i - 1]) && isVowel(s[i - 2]) && isConsonant(s[i + 1]) &&
          isVowel(s[i + 2])) {
        s.erase(s.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }

  std::string result = utf8(s);
  result = frenchReplacing(result, "ɲ(?!$)", "nj");
  result = frenchReplacing(result, "(?<=[aeɛ])ɲ$", "nj");
  result = frenchReplacing(result, "(?<=[bdfɡkpstv][lʁ])ij(?=[aeiouyøœɛɔɑə])", "i");

  if (frenchMatches(word, "[ôû][^aeiouyéèêàâîôû]*e?s?$")) {
    std::u32string scalars = utf32(result);
    const int index = stressIndex(scalars);
    if (index >= 0 && (scalars[static_cast<std::size_t>(index)] == U'o' ||
                       scalars[static_cast<std::size_t>(index)] == U'y')) {
      scalars.insert(scalars.begin() + index + 1, U'ː');
      result = utf8(scalars);
    }
  }
  return result;
}

}  // namespace corvane::FrenchPhonology
