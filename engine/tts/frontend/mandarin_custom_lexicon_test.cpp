#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/tts/frontend/mandarin_custom_lexicon.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace mandarin_custom_lexicon_test {

using Lexicon = MandarinCustomLexicon;
using MandarinPinyinNormalizer::Syllable;

std::string failureOf(const std::string& text) {
  try {
    Lexicon::parse(text);
  } catch (const KokoroAneError& error) {
    return error.what();
  }
  return "parsed";
}

std::vector<std::string> characters(std::initializer_list<const char*> list) {
  return {list.begin(), list.end()};
}

TEST(MandarinCustomLexiconTest, LinesGiveSyllablesAndSymbols) {
  const Lexicon lexicon = Lexicon::parse(
      "# words\n\n重庆 chong2 qing4\r\n卡拉OK\tka3  la1 @ㄛㄎㄟ1\n行 Xing2\n驴 lü4\n");
  EXPECT_EQ(lexicon.entries().at("重庆"),
            (std::vector<Lexicon::Token>{Syllable{"chong", 2}, Syllable{"qing", 4}}));
  EXPECT_EQ(lexicon.entries().at("卡拉OK"),
            (std::vector<Lexicon::Token>{Syllable{"ka", 3}, Syllable{"la", 1},
                                         Lexicon::Bopomofo{"ㄛㄎㄟ1"}}));
  EXPECT_EQ(lexicon.entries().at("行"), (std::vector<Lexicon::Token>{Syllable{"xing", 2}}));
  EXPECT_EQ(lexicon.entries().at("驴"), (std::vector<Lexicon::Token>{Syllable{"lv", 4}}));
  EXPECT_EQ(lexicon.maxKeyCharCount(), 4u);
  EXPECT_EQ(Lexicon::parse("# nothing\n\n"), Lexicon::empty());
}

TEST(MandarinCustomLexiconTest, ErrorsNameTheLineOrTheWord) {
  const std::string prefix = "KokoroAne input processing failed: MandarinCustomLexicon: ";
  const std::vector<std::pair<std::string, std::string>> cases{
      {"# c\n\n卡", "line 3 has no tokens: '卡'"},
      {"\n卡 ka3\n\n\n卡 ka4", "duplicate word '卡' on line 5"},
      {"重庆 chong2 qing4 # city",
       "'重庆' has invalid pinyin token '#' (expected base+tone-digit, e.g. 'zi4')"},
      {"卡 @", "'卡' has a bare '@' token"},
      {"卡 @abc", "'卡' bopomofo token contains char 'a' that is not in the v1.1-zh vocab"},
      {"卡 ka", "'卡' has invalid pinyin token 'ka' (expected base+tone-digit, e.g. 'zi4')"},
      {"卡 ka6", "'卡' has invalid pinyin token 'ka6' (expected base+tone-digit, e.g. 'zi4')"},
      {"卡 ng2", "'卡' token 'ng2' parsed but MandarinBopomofoMap can't encode it"},
      {"卡 hm1", "'卡' token 'hm1' parsed but MandarinBopomofoMap can't encode it"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(failureOf(text), prefix + message) << text;
  EXPECT_EQ(Lexicon::parse("卡 @ㄎㄚ3").entries().at("卡"),
            std::vector<Lexicon::Token>{Lexicon::Bopomofo{"ㄎㄚ3"}});
}

TEST(MandarinCustomLexiconTest, TheLongestWordMatchesAndMergesPreferTheOther) {
  const Lexicon lexicon = Lexicon::parse("北京 bei3 jing1\n北京大学 bei3 jing1 da4 xue2\n");
  const auto text = characters({"北", "京", "大", "学", "生"});
  const auto match = lexicon.longestMatch(text, 0);
  ASSERT_TRUE(match);
  EXPECT_EQ(match->first, 4u);
  EXPECT_EQ(lexicon.longestMatch(text, 5), std::nullopt);
  EXPECT_EQ(Lexicon::empty().longestMatch(text, 0), std::nullopt);
  const Lexicon merged = lexicon.merging(Lexicon::parse("北京 @ㄅㄟ3"));
  EXPECT_EQ(merged.entries().at("北京"), std::vector<Lexicon::Token>{Lexicon::Bopomofo{"ㄅㄟ3"}});
  EXPECT_EQ(merged.entries().size(), 2u);
}

TEST(MandarinCustomLexiconTest, AFileThatIsNotUtf8IsRefused) {
  const platform::testing::TemporaryFolder folder;
  const auto file = folder / "lexicon.txt";
  std::ofstream(file, std::ios::binary) << "\xFF\xFE";
  EXPECT_THROW(Lexicon::load(file), KokoroAneError);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "卡 ka3\n";
  EXPECT_EQ(Lexicon::load(file).maxKeyCharCount(), 1u);
}

}  // namespace mandarin_custom_lexicon_test
}  // namespace corvane
