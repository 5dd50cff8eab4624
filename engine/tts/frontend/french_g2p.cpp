#include "engine/tts/frontend/french_g2p.h"

#include <vector>

#include "engine/tts/frontend/french_phonology.h"
#include "platform/text/characters.h"

namespace corvane {

FrenchG2P::FrenchG2P(KokoroAneLexicon lexicon, Fallback fallback)
    : lexicon_(std::move(lexicon)), fallback_(std::move(fallback)) {}

std::string FrenchG2P::phonemize(const std::string& text) {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> misses;
  FrenchPhonology::phonemize(text, lexicon_, [&](const std::string& word) {
    auto found = FrenchPhonology::lookupPronunciation(word, lexicon_);
    if (!found) misses.push_back(word);
    return found;
  });
  for (const std::string& word : misses) {
    if (fallbackCache_.contains(word)) continue;
    // A word still holding a hyphen or an apostrophe is never sent whole: its pieces are in
    // the list on their own.
    const auto characters = platform::text::graphemes(word);
    if (characters.empty() || !std::all_of(characters.begin(), characters.end(),
                                           [](auto c) { return platform::text::isLetter(c); })) {
      continue;
    }
    fallbackCache_[word] = fallback_(word).value_or("");
  }
  return FrenchPhonology::phonemize(text, lexicon_, [&](const std::string& word) {
    auto found = FrenchPhonology::lookupPronunciation(word, lexicon_);
    if (found) return found;
    if (const auto cached = fallbackCache_.find(word);
        cached != fallbackCache_.end() && !cached->second.empty()) {
      return std::optional<FrenchPhonology::Pronunciation>(FrenchPhonology::Pronunciation{
          FrenchPhonology::Pronunciation::Source::raw, cached->second, false});
    }
    return std::optional<FrenchPhonology::Pronunciation>();
  });
}

}  // namespace corvane
