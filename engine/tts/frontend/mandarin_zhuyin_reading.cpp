#include "engine/tts/frontend/mandarin_zhuyin_reading.h"

#include <map>

#include "platform/text/utf8.h"

namespace corvane {

namespace {

const std::map<char32_t, std::string>& zhuyinInitials() {
  static const std::map<char32_t, std::string> initials{
      {U'ㄅ', "b"}, {U'ㄆ', "p"}, {U'ㄇ', "m"},  {U'ㄈ', "f"},  {U'ㄉ', "d"},  {U'ㄊ', "t"},
      {U'ㄋ', "n"}, {U'ㄌ', "l"}, {U'ㄍ', "g"},  {U'ㄎ', "k"},  {U'ㄏ', "h"},  {U'ㄐ', "j"},
      {U'ㄑ', "q"}, {U'ㄒ', "x"}, {U'ㄓ', "zh"}, {U'ㄔ', "ch"}, {U'ㄕ', "sh"}, {U'ㄖ', "r"},
      {U'ㄗ', "z"}, {U'ㄘ', "c"}, {U'ㄙ', "s"}};
  return initials;
}

// Rimes after an initial, with v for ü.
const std::map<std::u32string, std::string>& zhuyinRimes() {
  static const std::map<std::u32string, std::string> rimes{
      {U"ㄚ", "a"},     {U"ㄛ", "o"},      {U"ㄜ", "e"},      {U"ㄝ", "e"},     {U"ㄞ", "ai"},
      {U"ㄟ", "ei"},    {U"ㄠ", "ao"},     {U"ㄡ", "ou"},     {U"ㄢ", "an"},    {U"ㄣ", "en"},
      {U"ㄤ", "ang"},   {U"ㄥ", "eng"},    {U"ㄦ", "er"},     {U"ㄧ", "i"},     {U"ㄧㄚ", "ia"},
      {U"ㄧㄛ", "io"},  {U"ㄧㄝ", "ie"},   {U"ㄧㄞ", "iai"},  {U"ㄧㄠ", "iao"}, {U"ㄧㄡ", "iu"},
      {U"ㄧㄢ", "ian"}, {U"ㄧㄣ", "in"},   {U"ㄧㄤ", "iang"}, {U"ㄧㄥ", "ing"}, {U"ㄨ", "u"},
      {U"ㄨㄚ", "ua"},  {U"ㄨㄛ", "uo"},   {U"ㄨㄞ", "uai"},  {U"ㄨㄟ", "ui"},  {U"ㄨㄢ", "uan"},
      {U"ㄨㄣ", "un"},  {U"ㄨㄤ", "uang"}, {U"ㄨㄥ", "ong"},  {U"ㄩ", "v"},     {U"ㄩㄝ", "ve"},
      {U"ㄩㄢ", "van"}, {U"ㄩㄣ", "vn"},   {U"ㄩㄥ", "iong"}};
  return rimes;
}

// A rime standing alone is spelt with y or w.
const std::map<std::string, std::string>& zeroInitialSpellings() {
  static const std::map<std::string, std::string> spellings{
      {"i", "yi"},     {"ia", "ya"},     {"io", "yo"},   {"ie", "ye"},    {"iai", "yai"},
      {"iao", "yao"},  {"iu", "you"},    {"ian", "yan"}, {"in", "yin"},   {"iang", "yang"},
      {"ing", "ying"}, {"iong", "yong"}, {"u", "wu"},    {"ua", "wa"},    {"uo", "wo"},
      {"uai", "wai"},  {"ui", "wei"},    {"uan", "wan"}, {"un", "wen"},   {"uang", "wang"},
      {"ong", "weng"}, {"v", "yu"},      {"ve", "yue"},  {"van", "yuan"}, {"vn", "yun"}};
  return spellings;
}

int toneOfMark(char32_t mark) {
  switch (mark) {
    case U'ˊ':
      return 2;
    case U'ˇ':
      return 3;
    case U'ˋ':
      return 4;
    case U'˙':
      return 5;
    default:
      return 0;
  }
}

}  // namespace

std::optional<MandarinPinyinNormalizer::Syllable> syllableFromZhuyin(std::string_view label) {
  std::u32string scalars = platform::text::utf32(label);
  int tone = 1;
  if (!scalars.empty() && toneOfMark(scalars.front()) == 5) {
    tone = 5;
    scalars.erase(scalars.begin());
  } else if (!scalars.empty() && toneOfMark(scalars.back()) != 0) {
    tone = toneOfMark(scalars.back());
    scalars.pop_back();
  }
  if (scalars.empty()) return std::nullopt;
  std::string initial;
  if (const auto found = zhuyinInitials().find(scalars.front()); found != zhuyinInitials().end()) {
    initial = found->second;
    scalars.erase(scalars.begin());
  }
  std::string rime;
  if (scalars.empty()) {
    // The apical vowel is written by the initial alone.
    if (initial != "zh" && initial != "ch" && initial != "sh" && initial != "r" && initial != "z" &&
        initial != "c" && initial != "s") {
      return std::nullopt;
    }
    rime = "i";
  } else {
    const auto found = zhuyinRimes().find(scalars);
    if (found == zhuyinRimes().end()) return std::nullopt;
    rime = found->second;
  }
  std::string base;
  if (initial.empty()) {
    const auto spelled = zeroInitialSpellings().find(rime);
    base = spelled == zeroInitialSpellings().end() ? rime : spelled->second;
  } else if (initial == "j" || initial == "q" || initial == "x") {
    // After j, q and x ü is written u.
    base = initial + (rime.starts_with('v') ? "u" + rime.substr(1) : rime);
  } else {
    base = initial + rime;
  }
  return MandarinPinyinNormalizer::Syllable{base, tone};
}

}  // namespace corvane
