#pragma once

#include <optional>
#include <string_view>

#include "engine/tts/frontend/mandarin_pinyin_normalizer.h"

namespace corvane {

// A syllable written in standard zhuyin with its tone mark (ㄏㄠˇ, ㄒㄧㄥˊ, ˙ㄉㄜ or ㄉㄜ˙) read
// back as pinyin, so that a reading chosen in zhuyin joins the syllable run like a dictionary
// reading. None when the label is no zhuyin syllable.
std::optional<MandarinPinyinNormalizer::Syllable> syllableFromZhuyin(std::string_view label);

}  // namespace corvane
