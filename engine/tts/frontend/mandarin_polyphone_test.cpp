#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/tts/frontend/mandarin_bert_tokenizer.h"
#include "engine/tts/frontend/mandarin_polyphone_catalog.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace mandarin_polyphone_test {

TEST(MandarinPolyphoneCatalogTest, CharactersKeepTheirReadingsInFileOrder) {
  const auto catalog = MandarinPolyphoneCatalog::parse(
      "# polyphones\r\n\r\n行 ㄒㄧㄥˊ\r\n行\tㄏㄤˊ\n行 ㄒㄧㄥˊ\n  长   ㄔㄤˊ  \n长 ㄓㄤˇ\n");
  EXPECT_EQ(catalog.chars, (std::vector<std::string>{"行", "长"}));
  ASSERT_EQ(catalog.labels.size(), 4u);
  EXPECT_TRUE(std::is_sorted(catalog.labels.begin(), catalog.labels.end()));
  const auto candidates = *catalog.candidates("行");
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(catalog.labels[static_cast<std::size_t>(candidates[0])], "ㄒㄧㄥˊ");
  EXPECT_EQ(catalog.labels[static_cast<std::size_t>(candidates[1])], "ㄏㄤˊ");
  EXPECT_EQ(catalog.charIndex.at("长"), 1);
  EXPECT_EQ(catalog.candidates("好"), std::nullopt);
  EXPECT_EQ(catalog.label(-1), std::nullopt);
  EXPECT_EQ(catalog.label(4), std::nullopt);
  EXPECT_TRUE(MandarinPolyphoneCatalog::parse("# only\n\n").chars.empty());
}

TEST(MandarinPolyphoneCatalogTest, MalformedLinesAreNamedAndTonesNumbered) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"行", "expected '<hanzi><sep><bopomofo>', got '行'"},
      {"行行 ㄒㄧㄥˊ", "expected single hanzi in column 1, got '行行'"},
  };
  for (const auto& [text, payload] : cases) {
    try {
      MandarinPolyphoneCatalog::parse(text);
      ADD_FAILURE() << text;
    } catch (const MandarinPolyphoneCatalog::LoadError& error) {
      EXPECT_EQ(std::string(error.what()), "POLYPHONIC_CHARS.txt parse error: " + payload);
    }
  }
  const std::vector<std::pair<std::string, std::string>> tones{
      {"ㄒㄧㄥˊ", "ㄒㄧㄥ2"}, {"ㄏㄠˇ", "ㄏㄠ3"}, {"ㄉㄜ˙", "ㄉㄜ5"}, {"ㄇㄚ", "ㄇㄚ1"}, {"", ""}};
  for (const auto& [label, numbered] : tones) {
    EXPECT_EQ(MandarinPolyphoneCatalog::numberedBopomofo(label), numbered);
  }
}

class MandarinBertTokenizerTest : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& content) {
    const auto file = folder_ / "vocab.txt";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    return file;
  }
  platform::testing::TemporaryFolder folder_;
};

TEST_F(MandarinBertTokenizerTest, EachCharacterIsOneTokenInAFramedWindow) {
  const auto tokenizer =
      MandarinBertTokenizer::load(write("[PAD]\n[UNK]\n[CLS]\n[SEP]\n中\n\n国\n"));
  EXPECT_EQ(tokenizer.padId(), 0);
  EXPECT_EQ(tokenizer.clsId(), 2);
  const auto encoded = tokenizer.encode({"中", "国", "😀"}, 8);
  EXPECT_EQ(encoded.inputIds, (std::vector<std::int32_t>{2, 4, 6, 1, 3, 0, 0, 0}));
  EXPECT_EQ(encoded.attentionMask, (std::vector<std::int32_t>{1, 1, 1, 1, 1, 0, 0, 0}));
  EXPECT_EQ(encoded.tokenTypeIds, std::vector<std::int32_t>(8, 0));
  EXPECT_EQ(encoded.tokenPositionForChar, (std::vector<std::size_t>{1, 2, 3}));
  EXPECT_EQ(tokenizer.encode({}, 4).inputIds, (std::vector<std::int32_t>{2, 3, 0, 0}));
  EXPECT_EQ(tokenizer.encode({"中"}, 2).inputIds, (std::vector<std::int32_t>{2, 3}));
  const auto full = tokenizer.encode(std::vector<std::string>(600, "中"), 512);
  EXPECT_EQ(full.tokenPositionForChar.size(), 510u);
  EXPECT_EQ(full.inputIds.back(), 3);
  EXPECT_THROW(tokenizer.encode({}, 1), std::invalid_argument);
  EXPECT_EQ(MandarinBertTokenizer::load(write("[PAD]\r\n[UNK]\r\n[CLS]\r\n[SEP]\r\n")).sepId(), 3);
}

TEST_F(MandarinBertTokenizerTest, AVocabularyWithoutItsSpecialTokensIsRefused) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"\n", "BERT vocab is missing required special token '[CLS]'"},
      {"[CLS]\n[SEP]\n", "BERT vocab is missing required special token '[PAD]'"},
      {"", "BERT vocab at " + (folder_ / "vocab.txt").string() + " is empty"},
  };
  for (const auto& [content, message] : cases) {
    try {
      MandarinBertTokenizer::load(write(content));
      ADD_FAILURE() << content;
    } catch (const MandarinBertTokenizer::LoadError& error) {
      EXPECT_EQ(std::string(error.what()), message);
    }
  }
}

}  // namespace mandarin_polyphone_test
}  // namespace corvane
