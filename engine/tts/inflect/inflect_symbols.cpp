#include "engine/tts/inflect/inflect_symbols.h"

#include <unordered_map>

#include "platform/text/utf8.h"

namespace corvane::InflectSymbols {

namespace {

// The pad, the punctuation, the Latin letters and the IPA symbols, in id order. The IPA part
// holds the apostrophe twice, around the combining vertical line below.
constexpr std::u32string_view kSymbols =
    U"_"
    U";:,.!?\u00A1\u00BF\u2014\u2026\"\u00AB\u00BB\u201C\u201D "
    U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
    U"ɑɐɒæɓʙβɔɕçɗɖðʤəɘɚɛɜɝɞɟʄɡɠɢʛɦɧħɥʜɨɪʝɭɬɫɮʟɱɯɰŋɳɲɴøɵɸθœɶʘɹɺɾɻʀʁɽʂʃʈʧʉʊʋⱱʌɣɤʍχʎʏʑʐʒʔʡʕʢǀǁǂǃˈˌːˑʼʴ"
    U"ʰʱʲʷˠˤ˞↓↑→↗↘'̩'ᵻ";

// A scalar seen twice keeps its later position.
const std::unordered_map<char32_t, std::int32_t>& idTable() {
  static const auto table = [] {
    std::unordered_map<char32_t, std::int32_t> ids;
    for (std::size_t index = 0; index < kSymbols.size(); ++index) {
      ids[kSymbols[index]] = static_cast<std::int32_t>(index);
    }
    return ids;
  }();
  return table;
}

}  // namespace

std::vector<std::int32_t> encode(std::string_view phonemes) {
  const auto& table = idTable();
  std::vector<std::int32_t> ids;
  for (const char32_t scalar : platform::text::utf32(phonemes)) {
    if (const auto found = table.find(scalar); found != table.end()) ids.push_back(found->second);
  }
  return ids;
}

std::vector<std::int32_t> intersperseBlank(const std::vector<std::int32_t>& ids) {
  std::vector<std::int32_t> result(ids.size() * 2 + 1, blankId);
  for (std::size_t index = 0; index < ids.size(); ++index) result[index * 2 + 1] = ids[index];
  return result;
}

const std::set<std::string>& allowedTokens() {
  static const auto tokens = [] {
    std::set<std::string> set;
    for (const char32_t scalar : kSymbols)
      set.insert(platform::text::utf8(std::u32string(1, scalar)));
    return set;
  }();
  return tokens;
}

}  // namespace corvane::InflectSymbols
