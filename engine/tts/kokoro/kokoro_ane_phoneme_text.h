#pragma once

#include <string>
#include <string_view>

// The text checks of the Kokoro front ends: whether a text is already phonemes, whether a
// front end gave anything speakable, and the English flap the vocabulary spells "T".
namespace corvane::KokoroAnePhonemeText {

// True when every scalar is ASCII printable (digits excepted), a guillemet, or lies in the
// Latin, IPA, combining, Greek, phonetic-extension or general-punctuation blocks the
// vocabulary's alphabet is drawn from. Digits, controls, kana and kanji make it false, and so
// does text that is not UTF-8.
bool looksLikePhonemes(std::string_view text);

// `phonemes` when it holds a letter; throws KokoroAneError inputProcessingFailed quoting
// `input` when it is empty or punctuation only.
std::string requirePhonemes(std::string phonemes, std::string_view input);

// Every U+027E replaced by "T".
std::string replacingFlaps(std::string_view phonemes);

}  // namespace corvane::KokoroAnePhonemeText
