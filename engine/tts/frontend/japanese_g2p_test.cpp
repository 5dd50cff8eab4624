#include "engine/tts/frontend/japanese_g2p.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace japanese_g2p_test {

using JapaneseCutlet::Token;
using JapaneseCutlet::Word;

std::vector<Word> asciiWords(std::initializer_list<const char*> surfaces, int charType = 6) {
  std::vector<Word> words;
  for (const char* surface : surfaces) words.push_back(Word{surface, surface, charType});
  return words;
}

std::vector<std::string> surfacesOf(const std::vector<Token>& tokens) {
  std::vector<std::string> surfaces;
  for (const auto& token : tokens) surfaces.push_back(token.surface);
  return surfaces;
}

TEST(JapaneseG2PTest, ListedRunsOfOneCategoryBecomeOneWord) {
  struct Case {
    std::vector<Word> words;
    std::vector<std::string> list;
    std::vector<std::string> surfaces;
  };
  auto mixed = asciiWords({"a", "b", "c"});
  mixed[1].charType = 3;
  const std::vector<Case> cases{
      {asciiWords({"a", "b", "c", "d"}), {"ab", "abc"}, {"abc", "d"}},
      {asciiWords({"a", "b", "c", "d"}), {}, {"a", "b", "c", "d"}},
      {asciiWords({"a", "b", "c", "d"}), {"bc", "cd"}, {"a", "bc", "d"}},
      {asciiWords({"x", "ab", "c"}), {"abc", "x"}, {"x", "abc"}},
      {mixed, {"ab", "abc", "bc"}, {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(surfacesOf(JapaneseCutlet::phonemeTokens(c.words, JapaneseDictionaryWords(c.list))),
              c.surfaces);
  }
  // A run of a thousand words with a three-word entry: every span of three is found.
  std::vector<Word> run(1000, Word{"a", "a", 6});
  const auto tokens = JapaneseCutlet::phonemeTokens(run, JapaneseDictionaryWords({"aaa"}));
  ASSERT_EQ(tokens.size(), 334U);
  EXPECT_EQ(tokens.front().surface, "aaa");
  EXPECT_EQ(tokens.back().surface, "a");
}

TEST(JapaneseG2PTest, MarksDecideTheSpacesAroundThem) {
  std::vector<Word> words = asciiWords({"a"});
  words.push_back(Word{"「", "", 3});
  words.push_back(Word{"b", "b", 6});
  words.push_back(Word{"」", "", 3});
  words.push_back(Word{"c", "c", 6});
  words.push_back(Word{".", ".", 6});
  words.push_back(Word{"(", "(", 6});
  words.push_back(Word{"d", "d", 6});
  const auto tokens = JapaneseCutlet::phonemeTokens(words, JapaneseDictionaryWords());
  const std::vector<Token> expected{{"a", true},  {"\u201C", false}, {"b", false}, {"\u201D", true},
                                    {"c", false}, {".", true},       {"(", false}, {"d", true}};
  EXPECT_EQ(tokens, expected);
}

TEST(JapaneseG2PTest, GlottalStopsStickToTheirNeighbours) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"aʔ b", "aʔb"},          {"a ʔb", "aʔb"},    {"aʔ «b»", "aʔ «b»"}, {"aʔ “b”", "aʔ “b”"},
      {"aʔ \"b\"", "aʔ \"b\""}, {"a. ʔb", "a. ʔb"}, {"a» ʔb", "a» ʔb"},   {"a b", "a b"},
      {" ʔb", " ʔb"},           {"aʔ ", "aʔ"},      {"aʔ ʔb", "aʔʔb"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(JapaneseCutlet::attachSokuon(text), expected) << text;
  }
}

TEST(JapaneseG2PTest, WordListLinesEndAtEveryNewline) {
  const auto words = JapaneseDictionaryWords::fromText(
      "a\r\nb\rc\vd\fe\u0085f\u2028g\u2029h\n \t i \u3000\n\n\na\n東京都");
  EXPECT_EQ(words.size(), 10U);
  for (const char* word : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "東京都"}) {
    EXPECT_TRUE(words.contains(word)) << word;
  }
  EXPECT_EQ(words.longestBytes(), 9U);
}

// An asset folder over the dictionary compiled for the tests, with a word list of its own.
class JapaneseAssets {
 public:
  explicit JapaneseAssets(const std::string& wordList) {
    for (const char* name : {"sys.dic", "unk.dic", "char.bin", "matrix.bin"}) {
      std::filesystem::create_symlink(std::filesystem::path(CORVANE_JA_TEST_DICTIONARY) / name,
                                      folder_ / name);
    }
    std::ofstream(folder_ / "ja_words.txt", std::ios::binary) << wordList;
  }
  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  platform::testing::TemporaryFolder folder_;
};

std::string failure(JapaneseG2P& g2p, const std::string& text) {
  try {
    g2p.phonemize(text);
  } catch (const KokoroAneError& error) {
    EXPECT_EQ(error.kind(), KokoroAneErrorKind::inputProcessingFailed);
    return error.what();
  }
  return "no error";
}

TEST(JapaneseG2PTest, PhonemizesTextWithTheRealDictionary) {
  const JapaneseAssets listed("東京都\n");
  const JapaneseAssets unlisted("猫\n");
  JapaneseG2P withList(listed.path());
  JapaneseG2P withoutList(unlisted.path());

  const std::string apart = withoutList.phonemize("東京都");
  ASSERT_EQ(std::count(apart.begin(), apart.end(), ' '), 1) << apart;
  std::string joined = apart;
  std::erase(joined, ' ');
  EXPECT_EQ(withList.phonemize("東京都"), joined);

  EXPECT_EQ(withList.phonemize("  ABC\n"), "ABC");
  const std::string brackets = withList.phonemize("（テスト）です。");
  EXPECT_EQ(brackets.find_first_of("()"), std::string::npos) << brackets;
  EXPECT_NE(brackets.find("\u00AB"), std::string::npos) << brackets;
  // Digits are read in kana before segmentation.
  EXPECT_EQ(withList.phonemize("3"), withList.phonemize("さん"));
  EXPECT_EQ(withList.phonemize("猫が好きです。"), "neko ɡa sɨkʲi desɨ.");
  // The glottal stop sticks to its word; the quotation marks to what they enclose.
  EXPECT_EQ(withList.phonemize(" かっぱ まって「ちょっと」 "), "kaʔpa maʔte “ʨoʔto”");
}

TEST(JapaneseG2PTest, BlankTextsAndTextsWithoutPhonemesFail) {
  const JapaneseAssets assets("");
  JapaneseG2P g2p(assets.path());
  EXPECT_EQ(failure(g2p, " \n\u3000\t"),
            "KokoroAne input processing failed: Japanese G2P received empty text.");
  EXPECT_EQ(failure(g2p, " \uE000 "),
            "KokoroAne input processing failed: Japanese G2P produced no phonemes for ' \uE000 '.");
}

TEST(JapaneseG2PTest, AFolderWithoutItsFilesMakesNoFrontEnd) {
  const JapaneseAssets assets("");
  std::filesystem::remove(assets.path() / "ja_words.txt");
  EXPECT_THROW(JapaneseG2P{assets.path()}, std::filesystem::filesystem_error);
  std::ofstream(assets.path() / "ja_words.txt", std::ios::binary) << "\xFF\xFE";
  EXPECT_THROW(JapaneseG2P{assets.path()}, std::filesystem::filesystem_error);
  std::filesystem::remove(assets.path() / "unk.dic");
  EXPECT_THROW(JapaneseG2P{assets.path()}, std::filesystem::filesystem_error);
  std::ofstream(assets.path() / "unk.dic", std::ios::binary) << "short";
  EXPECT_THROW(JapaneseG2P{assets.path()}, KokoroAneError);
}

}  // namespace japanese_g2p_test
}  // namespace corvane
