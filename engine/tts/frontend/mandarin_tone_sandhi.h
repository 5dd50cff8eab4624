#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/tts/frontend/mandarin_pinyin_normalizer.h"

namespace corvane {

namespace MandarinToneSandhiPOS {
// The part-of-speech tag of a numeral.
inline constexpr std::string_view numeral = "m";
}  // namespace MandarinToneSandhiPOS

// The tone changes of spoken Mandarin: 不 and 一 by the syllable after them, and a third tone
// before a third tone. Only tones change.
namespace MandarinToneSandhi {

using Syllables = std::vector<MandarinPinyinNormalizer::Syllable>;
// Half-open ranges of syllable positions, one per word.
using WordRange = std::pair<std::size_t, std::size_t>;

void apply(Syllables& syllables);
// Knows words and their part-of-speech tags as well. `words` and `tags` have one entry per word
// and every range lies within the syllables; throws std::invalid_argument otherwise.
void applyWithWords(Syllables& syllables, const std::vector<WordRange>& words,
                    const std::vector<std::string>& tags);

}  // namespace MandarinToneSandhi

}  // namespace corvane
