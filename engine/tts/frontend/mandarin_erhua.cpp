#include "engine/tts/frontend/mandarin_erhua.h"

#include <set>
#include <string>

#include "platform/text/characters.h"
#include "platform/text/replace_all.h"

namespace corvane::MandarinErhua {

namespace {

using WordSet = std::set<std::string, std::less<>>;

const WordSet& alwaysErhua() {
  static const WordSet words{"小院儿", "胡同儿",   "范儿",   "老汉儿",
                             "撒欢儿", "寻老礼儿", "妥妥儿", "媳妇儿"};
  return words;
}

const WordSet& neverErhua() {
  static const WordSet words{
      "虐儿",   "为儿",   "护儿",   "瞒儿",   "救儿",   "替儿",   "有儿",   "一儿", "我儿",
      "俺儿",   "妻儿",   "拐儿",   "聋儿",   "乞儿",   "患儿",   "幼儿",   "孤儿", "婴儿",
      "婴幼儿", "连体儿", "脑瘫儿", "流浪儿", "体弱儿", "混血儿", "蜜雪儿", "舫儿", "祖儿",
      "美儿",   "应采儿", "可儿",   "侄儿",   "孙儿",   "侄孙儿", "女儿",   "男儿", "红孩儿",
      "花儿",   "虫儿",   "马儿",   "鸟儿",   "猪儿",   "猫儿",   "狗儿",   "少儿"};
  return words;
}

std::string lastCharacters(const std::vector<std::string_view>& characters, std::size_t count) {
  std::string joined;
  for (std::size_t i = characters.size() > count ? characters.size() - count : 0;
       i < characters.size(); ++i) {
    joined += characters[i];
  }
  return joined;
}

}  // namespace

bool isErhua(std::string_view word, std::string_view previous) {
  const std::vector<std::string_view> characters = platform::text::graphemes(word);
  if (characters.empty() || (characters.back() != "儿" && characters.back() != "兒")) return false;
  std::string context;
  if (characters.size() == 1) {
    if (previous.empty()) return false;
    context = lastCharacters(platform::text::graphemes(previous), 2) + std::string(word);
  } else {
    context = std::string(word);
  }
  platform::text::replaceAll(context, "兒", "儿");
  if (alwaysErhua().contains(context)) return true;
  const std::vector<std::string_view> contextCharacters = platform::text::graphemes(context);
  for (const std::size_t count : {contextCharacters.size(), std::size_t{2}, std::size_t{3}}) {
    if (neverErhua().contains(lastCharacters(contextCharacters, count))) return false;
  }
  return true;
}

void mergeSuffixes(std::vector<MandarinPinyinNormalizer::Syllable>& syllables) {
  if (syllables.size() < 2) return;
  for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(syllables.size()) - 1; i >= 1;) {
    auto& suffix = syllables[static_cast<std::size_t>(i)];
    auto& before = syllables[static_cast<std::size_t>(i - 1)];
    if (suffix.base == "er" && suffix.isErhuaSuffix && !before.base.empty() &&
        before.base != "er") {
      before.erhua = true;
      syllables.erase(syllables.begin() + i);
      i -= 2;
    } else {
      i -= 1;
    }
  }
}

}  // namespace corvane::MandarinErhua
