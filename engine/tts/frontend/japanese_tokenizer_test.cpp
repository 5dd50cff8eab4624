#include "engine/tts/frontend/japanese_tokenizer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tts/frontend/japanese_mecab_dictionary.h"
#include "engine/tts/frontend/japanese_mecab_test_files.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace japanese_tokenizer_test {

using namespace japanese_mecab_test_files;
using Word = JapaneseTokenizer::Word;

enum : std::uint32_t { kDefault, kSpace, kKanji, kAlpha, kKata, kGroupKata, kOutOfList = 9 };

// Kanji read from the dictionary, ASCII letters grouped, katakana proposed one or two at a time
// (カキク also as their whole run), '?' in a category the names do not list.
std::shared_ptr<const JapaneseMecabDictionary> smallDictionary(
    const platform::testing::TemporaryFolder& folder, bool withDefault) {
  writeBytes(folder / "sys.dic", lexiconBytes({{"東", 1, 1, 100, "名詞,ヒガシ,ひがし"},
                                               {"京", 1, 1, 5000, "名詞,キョー,きょう"},
                                               {"東京", 1, 1, 50, "名詞,トーキョー,とうきょう"},
                                               {"猫", 1, 1, 10, "名詞,ネコ,*"},
                                               {"猫?", 1, 1, 10, "名詞,ネコ,ねこ"}},
                                              3, 3));
  std::vector<LexiconWord> unknown{{"KANJI", 2, 2, 3000, "名詞,*,*"},
                                   {"ALPHA", 2, 2, 500, "名詞,*,*"},
                                   {"KATA", 2, 2, 400, "名詞,*,*"},
                                   {"GROUPKATA", 2, 2, 400, "名詞,*,*"}};
  if (withDefault) unknown.push_back({"DEFAULT", 2, 2, 100, "記号,*,*"});
  writeBytes(folder / "unk.dic", lexiconBytes(unknown, 3, 3));
  std::map<char32_t, std::uint32_t> entries;
  for (char32_t c = U'a'; c <= U'z'; ++c)
    entries[c] = charEntry(1 << kAlpha, kAlpha, 0, true, false);
  for (const char32_t c : {U'東', U'京', U'猫'})
    entries[c] = charEntry(1 << kKanji, kKanji, 0, false, true);
  for (const char32_t c : {U'ア', U'イ', U'ウ'})
    entries[c] = charEntry(1 << kKata, kKata, 2, false, true);
  for (const char32_t c : {U'カ', U'キ', U'ク'}) {
    entries[c] = charEntry(1 << kGroupKata, kGroupKata, 2, true, true);
  }
  entries[U'?'] = charEntry(0, kOutOfList, 0, false, false);
  writeBytes(folder / "char.bin",
             charTableBytes({"DEFAULT", "SPACE", "KANJI", "ALPHA", "KATA", "GROUPKATA"},
                            charEntry(1, kDefault, 1, false, false), entries));
  writeBytes(folder / "matrix.bin", matrixBytes(3, 3, {}));
  return std::make_shared<const JapaneseMecabDictionary>(folder.path());
}

TEST(JapaneseTokenizerTest, FindsTheCheapestPathThroughTheLattice) {
  const platform::testing::TemporaryFolder folder;
  const JapaneseTokenizer tokenizer(smallDictionary(folder, true));
  const Word tokyo{"東京", "トーキョー", "とうきょう", kKanji, false};
  struct Case {
    std::string text;
    std::vector<Word> words;
  };
  const std::vector<Case> cases{
      {"", {}},
      {" \t\u3000\n ", {}},
      {"東京\u3000猫 ", {tokyo, {"猫", "ネコ", "", kKanji, false}}},
      // With `invoke` the unknown reading competes and wins on cost.
      {"京", {{"京", "", "", kKanji, true}}},
      {"abc東京", {{"abc", "", "", kAlpha, true}, tokyo}},
      // ア+イウ and アイ+ウ cost the same: the node made first, at the earlier position, wins.
      {"アイウ", {{"ア", "", "", kKata, true}, {"イウ", "", "", kKata, true}}},
      {"カキクカ", {{"カキクカ", "", "", kGroupKata, true}}},
      {"?", {{"?", "", "", kOutOfList, true}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tokenizer.tokenize(c.text), c.words) << c.text;
  }
  // Long runs, every position of the katakana one reachable, come out whole.
  std::string letters(3000, 'x');
  std::string katakana;
  for (int i = 0; i < 1000; ++i) katakana += "カキ";
  const std::vector<Word> longWords{{letters, "", "", kAlpha, true},
                                    tokyo,
                                    {katakana, "", "", kGroupKata, true},
                                    {letters, "", "", kAlpha, true}};
  EXPECT_EQ(tokenizer.tokenize(letters + "東京" + katakana + " " + letters), longWords);
}

TEST(JapaneseTokenizerTest, AnEndNoPathReachesGivesNoWords) {
  const platform::testing::TemporaryFolder folder;
  const JapaneseTokenizer tokenizer(smallDictionary(folder, false));
  EXPECT_TRUE(tokenizer.tokenize("東?").empty());
  EXPECT_TRUE(tokenizer.tokenize("?東").empty());
  // A dictionary word that spans the character carries the path over it.
  EXPECT_EQ(tokenizer.tokenize("猫?"), (std::vector<Word>{{"猫?", "ネコ", "ねこ", kKanji, false}}));
}

std::vector<std::string> linesOf(const std::filesystem::path& file) {
  std::ifstream input(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(input, line);) lines.push_back(line);
  return lines;
}

// Debian's mecab on the same dictionary over real sentences: every word and both reading fields.
TEST(JapaneseTokenizerTest, SegmentsRealSentencesAsMecabDoes) {
  const std::filesystem::path reference = CORVANE_JA_TOKENIZER_REFERENCE;
  const auto sentences = linesOf(reference / "sentences.txt");
  const auto mecab = linesOf(reference / "mecab.txt");
  if (sentences.empty()) GTEST_SKIP() << "this machine carries no Japanese message catalogues";
  const JapaneseTokenizer tokenizer(
      std::make_shared<const JapaneseMecabDictionary>(CORVANE_JA_TEST_DICTIONARY));
  const auto unstarred = [](const std::string& field) { return field == "*" ? "" : field; };
  std::size_t line = 0;
  int differing = 0;
  for (const auto& sentence : sentences) {
    std::vector<std::string> expected;
    for (; line < mecab.size() && mecab[line] != "EOS"; ++line) {
      std::istringstream fields(mecab[line]);
      std::string surface, pron, kana;
      std::getline(fields, surface, '\t');
      std::getline(fields, pron, '\t');
      std::getline(fields, kana, '\t');
      expected.push_back(surface + "|" + unstarred(pron) + "|" + unstarred(kana));
    }
    ++line;
    std::vector<std::string> got;
    for (const auto& word : tokenizer.tokenize(sentence)) {
      got.push_back(word.surface + "|" + word.pron + "|" + word.kana);
    }
    if (got != expected && ++differing <= 5) {
      std::string shown;
      for (const auto& word : got) shown += word + " ";
      shown += "\n  mecab: ";
      for (const auto& word : expected) shown += word + " ";
      ADD_FAILURE() << sentence << "\n  ours:  " << shown;
    }
  }
  EXPECT_EQ(differing, 0) << "of " << sentences.size() << " sentences";
}

}  // namespace japanese_tokenizer_test
}  // namespace corvane
