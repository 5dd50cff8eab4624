#include <map>
#include <set>

#include "engine/tts/frontend/french_phonology.h"
#include "engine/tts/frontend/kokoro_ane_lexicon.h"
#include "platform/text/characters.h"
#include "platform/text/text_case.h"
#include "platform/text/utf8.h"

namespace corvane::FrenchPhonology {

namespace {

const std::map<std::string, std::string, std::less<>>& specialWords() {
  static const std::map<std::string, std::string, std::less<>> words{
      {"est", "ɛ"},   {"six", "sis"},  {"ai", "e"},  {"plus", "ply"}, {"dix", "dis"}, {"es", "ɛ"},
      {"tous", "tu"}, {"fils", "fis"}, {"as", "a"},  {"un", "œ̃"},     {"y", "i"},     {"eu", "y"},
      {"ces", "se"},  {"os", "ɔs"},    {"eus", "y"}, {"pays", "pɛi"}, {"août", "ut"}, {"eut", "y"}};
  return words;
}

const std::map<char32_t, std::string>& frenchLetterNames() {
  static const std::map<char32_t, std::string> names{
      {U'a', "a"},     {U'b', "be"}, {U'c', "se"}, {U'd', "de"}, {U'e', "ə"},       {U'f', "ɛf"},
      {U'g', "ʒe"},    {U'h', "aʃ"}, {U'i', "i"},  {U'j', "ʒi"}, {U'k', "ka"},      {U'l', "ɛl"},
      {U'm', "ɛm"},    {U'n', "ɛn"}, {U'o', "o"},  {U'p', "pe"}, {U'q', "ky"},      {U'r', "ɛʁ"},
      {U's', "ɛs"},    {U't', "te"}, {U'u', "y"},  {U'v', "ve"}, {U'w', "dubləve"}, {U'x', "iks"},
      {U'y', "iɡʁɛk"}, {U'z', "zɛd"}};
  return names;
}

}  // namespace

std::optional<Pronunciation> lookupPronunciation(const std::string& word,
                                                 const KokoroAneLexicon& lexicon) {
  if (const auto special = specialWords().find(word); special != specialWords().end()) {
    return Pronunciation{Pronunciation::Source::raw, special->second, false};
  }
  if (const auto entry = lexicon.lookup(word)) {
    const std::string lower = platform::text::precomposed(platform::text::lowercased(word));
    return Pronunciation{Pronunciation::Source::lexicon, *entry,
                         lexicon.hAspireWords.contains(lower)};
  }
  return std::nullopt;
}

std::vector<std::string> splitWordParts(std::string_view word) {
  std::vector<std::string> parts;
  std::string current;
  for (const char c : word) {
    if (c == '-' || c == '\'') {
      if (!current.empty()) parts.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return parts;
}

std::pair<std::string, bool> pronounceWord(const std::string& word, Stress mode,
                                           const PronunciationLookup& lookup) {
  const std::optional<Pronunciation> found = lookup(word);
  if (found && found->source == Pronunciation::Source::raw) {
    return {applyStress(correctPhonemes(found->phonemes, word), mode),
            found->phonemes.starts_with("\u02BC")};
  }
  if (found) {
    if (mode == Stress::primary && containsScalar(found->phonemes, U'ˈ')) {
      return {found->phonemes, found->hAspire};
    }
    return {applyStress(stripStress(found->phonemes), mode), found->hAspire};
  }
  if (word.find('-') != std::string::npos || word.find('\'') != std::string::npos) {
    std::string joined;
    for (const std::string& piece : splitWordParts(word)) {
      joined += pronounceWord(piece, Stress::none, lookup).first;
    }
    return {applyStress(joined, mode), false};
  }
  return {"", false};
}

bool isAcronym(std::string_view token) {
  if (platform::text::uppercased(token) != token) return false;
  if (platform::text::lowercased(token) == token) return false;
  const std::vector<std::string_view> characters = platform::text::graphemes(token);
  if (characters.size() == 1) {
    const std::u32string lower = platform::text::utf32(platform::text::lowercased(token));
    return !lower.empty() && frenchLetterNames().contains(lower.front()) && token != "A" &&
           token != "Y";
  }
  if (characters.size() > 5) return false;
  static const std::u32string vowelLetters = U"AEIOUYÀÂÉÈÊËÎÏÔÛÙÜ";
  for (const char32_t c : platform::text::utf32(token)) {
    if (vowelLetters.find(c) != std::u32string::npos) return false;
  }
  return true;
}

std::string spellLetters(std::string_view word) {
  std::vector<std::string> names;
  for (const char32_t c : platform::text::utf32(word)) {
    if (const auto name = frenchLetterNames().find(c); name != frenchLetterNames().end()) {
      names.push_back(name->second);
    }
  }
  std::string result;
  for (std::size_t i = 0; i < names.size(); ++i) {
    result += i + 1 < names.size() ? applyStress(names[i], Stress::secondary)
                                   : applyStress(names[i], Stress::primary);
  }
  return result;
}

}  // namespace corvane::FrenchPhonology
