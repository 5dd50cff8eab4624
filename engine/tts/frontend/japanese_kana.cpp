#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "engine/tts/frontend/japanese_cutlet.h"
#include "platform/text/characters.h"
#include "platform/text/utf8.h"

namespace corvane::JapaneseCutlet {

namespace {

using KanaTable = std::map<std::string, std::string, std::less<>>;

const KanaTable& kanaTable() {
  static const KanaTable table{// Single kana.
                               {"ぁ", "a"},
                               {"あ", "a"},
                               {"ぃ", "i"},
                               {"い", "i"},
                               {"ぅ", "ɯ"},
                               {"う", "ɯ"},
                               {"ぇ", "e"},
                               {"え", "e"},
                               {"ぉ", "o"},
                               {"お", "o"},
                               {"か", "ka"},
                               {"が", "ɡa"},
                               {"き", "kʲi"},
                               {"ぎ", "ɡʲi"},
                               {"く", "kɯ"},
                               {"ぐ", "ɡɯ"},
                               {"け", "ke"},
                               {"げ", "ɡe"},
                               {"こ", "ko"},
                               {"ご", "ɡo"},
                               {"さ", "sa"},
                               {"ざ", "ʣa"},
                               {"し", "ɕi"},
                               {"じ", "ʥi"},
                               {"す", "sɨ"},
                               {"ず", "zɨ"},
                               {"せ", "se"},
                               {"ぜ", "ʣe"},
                               {"そ", "so"},
                               {"ぞ", "ʣo"},
                               {"た", "ta"},
                               {"だ", "da"},
                               {"ち", "ʨi"},
                               {"ぢ", "ʥi"},
                               {"つ", "ʦɨ"},
                               {"づ", "zɨ"},
                               {"て", "te"},
                               {"で", "de"},
                               {"と", "to"},
                               {"ど", "do"},
                               {"な", "na"},
                               {"に", "ɲi"},
                               {"ぬ", "nɯ"},
                               {"ね", "ne"},
                               {"の", "no"},
                               {"は", "ha"},
                               {"ば", "ba"},
                               {"ぱ", "pa"},
                               {"ひ", "çi"},
                               {"び", "bʲi"},
                               {"ぴ", "pʲi"},
                               {"ふ", "ɸɯ"},
                               {"ぶ", "bɯ"},
                               {"ぷ", "pɯ"},
                               {"へ", "he"},
                               {"べ", "be"},
                               {"ぺ", "pe"},
                               {"ほ", "ho"},
                               {"ぼ", "bo"},
                               {"ぽ", "po"},
                               {"ま", "ma"},
                               {"み", "mʲi"},
                               {"む", "mɯ"},
                               {"め", "me"},
                               {"も", "mo"},
                               {"ゃ", "ja"},
                               {"や", "ja"},
                               {"ゅ", "jɯ"},
                               {"ゆ", "jɯ"},
                               {"ょ", "jo"},
                               {"よ", "jo"},
                               {"ら", "ɾa"},
                               {"り", "ɾʲi"},
                               {"る", "ɾɯ"},
                               {"れ", "ɾe"},
                               {"ろ", "ɾo"},
                               {"ゎ", "βa"},
                               {"わ", "βa"},
                               {"ゐ", "i"},
                               {"ゑ", "e"},
                               {"を", "o"},
                               {"ゔ", "vɯ"},
                               {"ゕ", "ka"},
                               {"ゖ", "ke"},
                               {"ヷ", "va"},
                               {"ヸ", "vʲi"},
                               {"ヹ", "ve"},
                               {"ヺ", "vo"},
                               // Digraphs.
                               {"いぇ", "je"},
                               {"うぃ", "βi"},
                               {"うぇ", "βe"},
                               {"うぉ", "βo"},
                               {"きぇ", "kʲe"},
                               {"きゃ", "kʲa"},
                               {"きゅ", "kʲɨ"},
                               {"きょ", "kʲo"},
                               {"ぎゃ", "ɡʲa"},
                               {"ぎゅ", "ɡʲɨ"},
                               {"ぎょ", "ɡʲo"},
                               {"くぁ", "kᵝa"},
                               {"くぃ", "kᵝi"},
                               {"くぇ", "kᵝe"},
                               {"くぉ", "kᵝo"},
                               {"ぐぁ", "ɡᵝa"},
                               {"ぐぃ", "ɡᵝi"},
                               {"ぐぇ", "ɡᵝe"},
                               {"ぐぉ", "ɡᵝo"},
                               {"しぇ", "ɕe"},
                               {"しゃ", "ɕa"},
                               {"しゅ", "ɕɨ"},
                               {"しょ", "ɕo"},
                               {"じぇ", "ʥe"},
                               {"じゃ", "ʥa"},
                               {"じゅ", "ʥɨ"},
                               {"じょ", "ʥo"},
                               {"ちぇ", "ʨe"},
                               {"ちゃ", "ʨa"},
                               {"ちゅ", "ʨɨ"},
                               {"ちょ", "ʨo"},
                               {"ぢゃ", "ʥa"},
                               {"ぢゅ", "ʥɨ"},
                               {"ぢょ", "ʥo"},
                               {"つぁ", "ʦa"},
                               {"つぃ", "ʦʲi"},
                               {"つぇ", "ʦe"},
                               {"つぉ", "ʦo"},
                               {"てぃ", "tʲi"},
                               {"てゅ", "tʲɨ"},
                               {"でぃ", "dʲi"},
                               {"でゅ", "dʲɨ"},
                               {"とぅ", "tɯ"},
                               {"どぅ", "dɯ"},
                               {"にぇ", "ɲe"},
                               {"にゃ", "ɲa"},
                               {"にゅ", "ɲɨ"},
                               {"にょ", "ɲo"},
                               {"ひぇ", "çe"},
                               {"ひゃ", "ça"},
                               {"ひゅ", "çɨ"},
                               {"ひょ", "ço"},
                               {"びゃ", "bʲa"},
                               {"びゅ", "bʲɨ"},
                               {"びょ", "bʲo"},
                               {"ぴゃ", "pʲa"},
                               {"ぴゅ", "pʲɨ"},
                               {"ぴょ", "pʲo"},
                               {"ふぁ", "ɸa"},
                               {"ふぃ", "ɸʲi"},
                               {"ふぇ", "ɸe"},
                               {"ふぉ", "ɸo"},
                               {"ふゅ", "ɸʲɨ"},
                               {"ふょ", "ɸʲo"},
                               {"みゃ", "mʲa"},
                               {"みゅ", "mʲɨ"},
                               {"みょ", "mʲo"},
                               {"りゃ", "ɾʲa"},
                               {"りゅ", "ɾʲɨ"},
                               {"りょ", "ɾʲo"},
                               {"ゔぁ", "va"},
                               {"ゔぃ", "vʲi"},
                               {"ゔぇ", "ve"},
                               {"ゔぉ", "vo"},
                               {"ゔゅ", "bʲɨ"},
                               {"ゔょ", "bʲo"},
                               // Punctuation and other characters.
                               {"。", "."},
                               {"、", ","},
                               {"？", "?"},
                               {"！", "!"},
                               {"「", "“"},
                               {"」", "”"},
                               {"『", "“"},
                               {"』", "”"},
                               {"：", ":"},
                               {"；", ";"},
                               {"（", "("},
                               {"）", ")"},
                               {"《", "("},
                               {"》", ")"},
                               {"【", "["},
                               {"】", "]"},
                               {"・", " "},
                               {"，", ","},
                               {"～", "—"},
                               {"〜", "—"},
                               {"—", "—"},
                               {"«", "“"},
                               {"»", "”"},
                               {"\u309A", ""},
                               {"\u3099", ""}};
  return table;
}

// Keys are composed; a kana written with a combining voicing mark finds its composed entry.
std::string entryOf(std::string_view kana) {
  const auto found = kanaTable().find(platform::text::precomposed(kana));
  return found == kanaTable().end() ? std::string() : found->second;
}

bool hasEntry(std::string_view kana) {
  return kanaTable().contains(platform::text::precomposed(kana));
}

bool isSmallKana(std::string_view kana) {
  static const std::set<std::string, std::less<>> small{"ゃ", "ゅ", "ょ", "ぁ",
                                                        "ぃ", "ぅ", "ぇ", "ぉ"};
  return small.contains(kana);
}

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The moraic n takes the place of articulation of what follows it.
std::string moraicN(std::optional<std::string_view> next) {
  const std::string entry = next ? entryOf(*next) : std::string();
  if (entry.empty()) return "ɴ";
  const std::u32string scalars = platform::text::utf32(entry);
  const char32_t first = scalars.front();
  if (first == U'm' || first == U'p' || first == U'b') return "m";
  if (first == U'k' || first == U'ɡ') return "ŋ";
  if (first == U'ɲ' || first == U'ʨ' || first == U'ʥ') return "ɲ";
  if (first == U'n' || first == U't' || first == U'd' || first == U'ɾ' || first == U'z') return "n";
  return "ɴ";
}

}  // namespace

std::string toHiragana(std::string_view reading) {
  std::u32string scalars = platform::text::utf32(reading);
  for (char32_t& c : scalars) {
    if (c >= 0x30A1 && c <= 0x30F6) c -= 0x60;
  }
  return platform::text::utf8(scalars);
}

std::optional<std::string> addDakuten(std::string_view kana) {
  static constexpr std::array<std::string_view, 20> unvoiced{
      "か", "き", "く", "け", "こ", "さ", "し", "す", "せ", "そ",
      "た", "ち", "つ", "て", "と", "は", "ひ", "ふ", "へ", "ほ"};
  static constexpr std::array<std::string_view, 20> voiced{"が", "ぎ", "ぐ", "げ", "ご", "ざ", "じ",
                                                           "ず", "ぜ", "ぞ", "だ", "ぢ", "づ", "で",
                                                           "ど", "ば", "び", "ぶ", "べ", "ぼ"};
  for (std::size_t i = 0; i < unvoiced.size(); ++i) {
    if (unvoiced[i] == kana) return std::string(voiced[i]);
  }
  return std::nullopt;
}

std::string mapKana(std::optional<std::string_view> previous, std::string_view current,
                    std::optional<std::string_view> next) {
  if (current == "ゝ" || current == "ヽ") return previous ? entryOf(*previous) : "";
  if (current == "ゞ" || current == "ヾ") {
    if (!previous) return "";
    const auto voiced = addDakuten(*previous);
    return voiced ? entryOf(*voiced) : "";
  }
  if (current == "々" || current == "〃") return "";
  if (previous && hasEntry(std::string(*previous) + std::string(current))) {
    return entryOf(std::string(*previous) + std::string(current));
  }
  if (next && hasEntry(std::string(current) + std::string(*next))) return "";
  if (next && isSmallKana(*next)) {
    if (current == "っ") return "";
    std::u32string head = platform::text::utf32(entryOf(current));
    if (!head.empty()) head.pop_back();
    return platform::text::utf8(head) + entryOf(*next);
  }
  if (isSmallKana(current)) return "";
  if (current == "ー") return "ː";
  if (current == "っ") return "ʔ";
  if (current == "ん") return moraicN(next);
  return entryOf(current);
}

std::string wordPhonemes(const Word& word) {
  if (isAscii(word.surface)) return word.surface;
  if (word.charType == 3) {
    std::string phonemes;
    for (const std::string_view character : platform::text::graphemes(word.surface)) {
      phonemes += hasEntry(character) ? entryOf(character) : std::string(character);
    }
    return phonemes;
  }
  if (word.charType != 6) return "";
  const std::vector<std::string_view> kana = platform::text::graphemes(word.hira);
  std::string phonemes;
  for (std::size_t i = 0; i < kana.size(); ++i) {
    const auto previous = i > 0 ? std::optional<std::string_view>(kana[i - 1]) : std::nullopt;
    const auto next =
        i + 1 < kana.size() ? std::optional<std::string_view>(kana[i + 1]) : std::nullopt;
    phonemes += mapKana(previous, kana[i], next);
  }
  return phonemes;
}

}  // namespace corvane::JapaneseCutlet
