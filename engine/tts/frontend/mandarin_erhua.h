#pragma once

#include <string_view>
#include <vector>

#include "engine/tts/frontend/mandarin_pinyin_normalizer.h"

// Erhua: a 儿 after a word that r-colours the syllable before it instead of being a syllable.
namespace corvane::MandarinErhua {

// Whether the word's final 儿 is such a suffix; `previous` is what precedes the word in the
// current run of syllables.
bool isErhua(std::string_view word, std::string_view previous);

// Folds each marked suffix into the syllable before it.
void mergeSuffixes(std::vector<MandarinPinyinNormalizer::Syllable>& syllables);

}  // namespace corvane::MandarinErhua
