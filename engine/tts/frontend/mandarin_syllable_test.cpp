#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tts/frontend/mandarin_bopomofo_map.h"
#include "engine/tts/frontend/mandarin_erhua.h"

namespace corvane {
namespace mandarin_syllable_test {

using MandarinPinyinNormalizer::Syllable;

TEST(MandarinBopomofoTest, SyllablesBecomeVocabularySymbols) {
  struct EncodeCase {
    std::string base;
    int tone;
    bool erhua;
    std::optional<std::string> expected;
  };
  const std::vector<EncodeCase> cases{
      {"zhong", 1, false, "ㄓ中1"},
      {"ni", 3, false, "ㄋㄧ3"},
      {"hao", 3, false, "ㄏㄠ3"},
      {"er", 2, false, "ㄦ2"},
      {"zi", 4, false, "ㄗㄭ4"},
      {"shi", 4, false, "ㄕ十4"},
      {"ri", 4, false, "ㄖ十4"},
      {"ji", 1, false, "ㄐㄧ1"},
      {"yi", 1, false, "ㄧ1"},
      {"wu", 3, false, "ㄨ3"},
      {"yu", 2, false, "ㄩ2"},
      {"yue", 4, false, "月4"},
      {"you", 3, false, "又3"},
      {"wei", 4, false, "为4"},
      {"ju", 2, false, "ㄐㄩ2"},
      {"xuan", 3, false, "ㄒ元3"},
      {"jun", 4, false, "ㄐ云4"},
      {"que", 4, false, "ㄑ月4"},
      {"lv", 3, false, "ㄌㄩ3"},
      {"nve", 4, false, "ㄋ月4"},
      {"gui", 4, false, "ㄍ为4"},
      {"dun", 1, false, "ㄉ文1"},
      {"liu", 2, false, "ㄌ又2"},
      {"hua", 1, true, "ㄏ穵ㄦ1"},
      {"hai", 2, true, "ㄏㄞㄦ2"},
      {"de", 5, false, "ㄉㄜ5"},
      {"de", 0, false, "ㄉㄜ"},
      {"de", 6, false, "ㄉㄜ"},
      {"m", 2, false, "ㄇ2"},
      {"n", 2, false, "ㄋ2"},
      {"ng", 2, false, std::nullopt},
      {"hm", 2, false, std::nullopt},
      {"hng", 2, false, std::nullopt},
      {"yo", 1, false, std::nullopt},
      {"Zhong", 1, false, std::nullopt},
      {"", 1, true, std::nullopt},
  };
  for (const EncodeCase& c : cases) {
    EXPECT_EQ(MandarinBopomofoMap::encode(c.base, c.tone, c.erhua), c.expected) << c.base;
  }
}

TEST(MandarinErhuaTest, SuffixesOutsideTheWordListsAreErhua) {
  const std::vector<std::tuple<std::string, std::string, bool>> cases{
      {"小孩儿", "", true}, {"女儿", "", false},   {"婴幼儿", "", false},   {"女兒", "", false},
      {"媳妇儿", "", true}, {"花儿", "", false},   {"一朵花儿", "", false}, {"儿", "", false},
      {"儿", "小孩", true}, {"儿", "个女", false}, {"孤儿院", "", false},   {"", "", false},
  };
  for (const auto& [word, previous, expected] : cases) {
    EXPECT_EQ(MandarinErhua::isErhua(word, previous), expected) << word << " after " << previous;
  }
}

TEST(MandarinErhuaTest, MarkedSuffixesFoldIntoTheSyllableBefore) {
  const Syllable suffix{"er", 2, false, true};
  std::vector<Syllable> merged{{"hua", 1}, suffix};
  MandarinErhua::mergeSuffixes(merged);
  EXPECT_EQ(merged, (std::vector<Syllable>{{"hua", 1, true, false}}));

  std::vector<Syllable> first{suffix, {"hao", 3}};
  MandarinErhua::mergeSuffixes(first);
  EXPECT_EQ(first.size(), 2u);

  std::vector<Syllable> afterEr{{"er", 5}, suffix};
  MandarinErhua::mergeSuffixes(afterEr);
  EXPECT_EQ(afterEr.size(), 2u);

  std::vector<Syllable> twice{{"x", 1}, suffix, suffix};
  MandarinErhua::mergeSuffixes(twice);
  EXPECT_EQ(twice, (std::vector<Syllable>{{"x", 1, true, false}, suffix}));
}

}  // namespace mandarin_syllable_test
}  // namespace corvane
