#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The StyleTTS2 input vocabulary: 177 symbols whose order fixes their ids. Symbols are
// user-perceived characters, so the apostrophe with a combining vertical line below is one.
namespace corvane::StyleTTS2TextCleaner {

inline constexpr std::string_view pad = "$";
inline constexpr std::string_view punctuation = ";:,.!?¡¿—…\"«»“” ";
inline constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
inline constexpr std::string_view lettersIPA =
    "ɑɐɒæɓʙβɔɕçɗɖðʤəɘɚɛɜɝɞɟʄɡɠɢʛɦɧħɥʜɨɪʝɭɬɫɮʟɱɯɰŋɳɲɴøɵɸθœɶʘɹɺɾɻʀʁɽʂʃʈʧʉʊʋⱱʌɣɤʍχʎʏʑʐʒʔʡʕʢǀǁǂǃˈˌːˑʼʴʰ"
    "ʱʲʷˠˤ˞↓↑→↗↘'̩'ᵻ";

const std::vector<std::string>& symbols();
const std::map<std::string, std::int32_t, std::less<>>& symbolToId();
std::size_t vocabularySize();

// The ids of the text's characters, with the pad's 0 first when asked; characters outside the
// vocabulary are dropped.
std::vector<std::int32_t> encode(std::string_view text, bool prependPad);

}  // namespace corvane::StyleTTS2TextCleaner
