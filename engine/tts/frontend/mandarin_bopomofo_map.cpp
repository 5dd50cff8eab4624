#include "engine/tts/frontend/mandarin_bopomofo_map.h"

#include <unordered_map>

namespace corvane::MandarinBopomofoMap {

namespace {

using Table = std::map<std::string, std::string, std::less<>>;

// Syllables without an initial are spelled with y or w; the finals table knows them by their
// bare final.
std::string_view rewriteZeroInitial(std::string_view pinyin) {
  if (!pinyin.starts_with('y') && !pinyin.starts_with('w')) return pinyin;
  static const Table rewrites{{"yi", "i"},     {"ya", "ia"},     {"ye", "ie"},     {"yao", "iao"},
                              {"you", "iou"},  {"yan", "ian"},   {"yin", "in"},    {"yang", "iang"},
                              {"ying", "ing"}, {"yong", "iong"}, {"wu", "u"},      {"wa", "ua"},
                              {"wo", "uo"},    {"wai", "uai"},   {"wei", "uei"},   {"wan", "uan"},
                              {"wen", "uen"},  {"wang", "uang"}, {"weng", "ueng"}, {"yu", "v"},
                              {"yue", "ve"},   {"yuan", "van"},  {"yun", "vn"}};
  const auto found = rewrites.find(pinyin);
  return found == rewrites.end() ? pinyin : std::string_view(found->second);
}

}  // namespace

const std::array<std::string_view, 21>& initialOrder() {
  static constexpr std::array<std::string_view, 21> order{"zh", "ch", "sh", "b", "p", "m", "f",
                                                          "d",  "t",  "n",  "l", "g", "k", "h",
                                                          "j",  "q",  "x",  "r", "z", "c", "s"};
  return order;
}

const Table& initials() {
  static const Table table{
      {"b", "ㄅ"},  {"p", "ㄆ"},  {"m", "ㄇ"},  {"f", "ㄈ"}, {"d", "ㄉ"}, {"t", "ㄊ"}, {"n", "ㄋ"},
      {"l", "ㄌ"},  {"g", "ㄍ"},  {"k", "ㄎ"},  {"h", "ㄏ"}, {"j", "ㄐ"}, {"q", "ㄑ"}, {"x", "ㄒ"},
      {"zh", "ㄓ"}, {"ch", "ㄔ"}, {"sh", "ㄕ"}, {"r", "ㄖ"}, {"z", "ㄗ"}, {"c", "ㄘ"}, {"s", "ㄙ"}};
  return table;
}

const Table& finals() {
  static const Table table{
      {"a", "ㄚ"},   {"o", "ㄛ"},    {"e", "ㄜ"},   {"ie", "ㄝ"},   {"ai", "ㄞ"},   {"ei", "ㄟ"},
      {"ao", "ㄠ"},  {"ou", "ㄡ"},   {"an", "ㄢ"},  {"en", "ㄣ"},   {"ang", "ㄤ"},  {"eng", "ㄥ"},
      {"er", "ㄦ"},  {"i", "ㄧ"},    {"u", "ㄨ"},   {"v", "ㄩ"},    {"ii", "ㄭ"},   {"iii", "十"},
      {"ve", "月"},  {"ia", "压"},   {"ian", "言"}, {"iang", "阳"}, {"iao", "要"},  {"in", "阴"},
      {"ing", "应"}, {"iong", "用"}, {"iou", "又"}, {"ong", "中"},  {"ua", "穵"},   {"uai", "外"},
      {"uan", "万"}, {"uang", "王"}, {"uei", "为"}, {"uen", "文"},  {"ueng", "瓮"}, {"uo", "我"},
      {"van", "元"}, {"vn", "云"}};
  return table;
}

const std::set<std::string, std::less<>>& punctuation() {
  static const std::set<std::string, std::less<>> marks{";", ":", ",",      ".",      "!",
                                                        "?", "/", "\u2014", "\u2026", "\"",
                                                        "(", ")", "\u201C", "\u201D", " "};
  return marks;
}

namespace {

// The tables by hashed views of their keys: every syllable of every text is encoded.
using SymbolIndex = std::unordered_map<std::string_view, std::string_view>;

SymbolIndex indexed(const Table& table) {
  SymbolIndex index;
  for (const auto& [key, symbol] : table) index.emplace(key, symbol);
  return index;
}

std::string_view initialSymbol(std::string_view initial) {
  static const SymbolIndex index = indexed(initials());
  return index.find(initial)->second;
}

const std::string_view* finalSymbol(std::string_view final) {
  static const SymbolIndex index = indexed(finals());
  const auto found = index.find(final);
  return found == index.end() ? nullptr : &found->second;
}

}  // namespace

std::optional<std::string> encode(std::string_view base, int tone, bool erhua) {
  using namespace std::string_view_literals;
  if (base.empty()) return std::nullopt;
  const std::string_view s = rewriteZeroInitial(base);
  std::string_view initial;
  for (const std::string_view candidate : initialOrder()) {
    if (candidate.front() == s.front() && s.starts_with(candidate)) {
      initial = candidate;
      break;
    }
  }
  std::string final(s.substr(initial.size()));
  if (final == "i"sv) {
    if (initial == "z" || initial == "c" || initial == "s") final = "ii";
    if (initial == "zh" || initial == "ch" || initial == "sh" || initial == "r") final = "iii";
  }
  if ((initial == "j" || initial == "q" || initial == "x") && final.starts_with('u'))
    final[0] = 'v';
  std::string result;
  if (!initial.empty()) {
    if (final == "ui"sv) final = "uei";
    if (final == "un"sv) final = "uen";
    if (final == "iu"sv) final = "iou";
    result += initialSymbol(initial);
  }
  if (!final.empty()) {
    const std::string_view* symbol = finalSymbol(final);
    if (symbol == nullptr) return std::nullopt;
    result += *symbol;
  }
  if (erhua) result += *finalSymbol("er");
  if (tone >= 1 && tone <= 5) result += static_cast<char>('0' + tone);
  if (result.empty()) return std::nullopt;
  return result;
}

}  // namespace corvane::MandarinBopomofoMap
