#include "engine/tts/frontend/mandarin_pinyin_normalizer.h"

#include <map>
#include <utility>

#include "platform/text/characters.h"
#include "platform/text/text_case.h"

namespace corvane::MandarinPinyinNormalizer {

namespace {

const std::map<std::string, std::pair<char, int>, std::less<>>& toneMarks() {
  static const std::map<std::string, std::pair<char, int>, std::less<>> marks{
      {"ā", {'a', 1}}, {"á", {'a', 2}}, {"ǎ", {'a', 3}}, {"à", {'a', 4}}, {"ē", {'e', 1}},
      {"é", {'e', 2}}, {"ě", {'e', 3}}, {"è", {'e', 4}}, {"ī", {'i', 1}}, {"í", {'i', 2}},
      {"ǐ", {'i', 3}}, {"ì", {'i', 4}}, {"ō", {'o', 1}}, {"ó", {'o', 2}}, {"ǒ", {'o', 3}},
      {"ò", {'o', 4}}, {"ū", {'u', 1}}, {"ú", {'u', 2}}, {"ǔ", {'u', 3}}, {"ù", {'u', 4}},
      {"ǖ", {'v', 1}}, {"ǘ", {'v', 2}}, {"ǚ", {'v', 3}}, {"ǜ", {'v', 4}}, {"ü", {'v', 0}},
      {"ń", {'n', 2}}, {"ň", {'n', 3}}, {"ǹ", {'n', 4}}, {"ḿ", {'m', 2}}};
  return marks;
}

}  // namespace

Syllable parseToneMarked(std::string_view syllable) {
  Syllable parsed;
  for (const std::string_view character : platform::text::graphemes(syllable)) {
    // Compared composed, so a vowel with a combining tone mark finds its entry.
    const auto mark = toneMarks().find(platform::text::precomposed(character));
    if (mark == toneMarks().end()) {
      parsed.base += character;
      continue;
    }
    parsed.base += mark->second.first;
    if (mark->second.second != 0) parsed.tone = mark->second.second;
  }
  return parsed;
}

std::optional<Syllable> parseNumbered(std::string_view syllable) {
  if (syllable.empty()) return std::nullopt;
  const char last = syllable.back();
  if (last < '1' || last > '5') return std::nullopt;
  const std::string rest = platform::text::lowercased(syllable.substr(0, syllable.size() - 1));
  if (rest.empty()) return std::nullopt;
  Syllable parsed;
  parsed.tone = last - '0';
  for (const std::string_view character : platform::text::graphemes(rest)) {
    const std::string composed = platform::text::precomposed(character);
    if (composed == "ü") {
      parsed.base += 'v';
    } else if (composed.size() == 1 && composed[0] >= 'a' && composed[0] <= 'z') {
      parsed.base += composed;
    } else {
      return std::nullopt;
    }
  }
  return parsed;
}

}  // namespace corvane::MandarinPinyinNormalizer
