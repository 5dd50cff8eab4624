#include "engine/asr/nemotron/nemotron_multilingual_tokenizer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "platform/json/json.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace nemotron_multilingual_tokenizer_test {

// Ids 10 and up are text pieces, 20 and up language tags; 25 is a tag id with no piece and 26 a
// tag piece outside the tag set.
NemotronMultilingualTokenizer tokenizerIn(const platform::testing::TemporaryFolder& folder) {
  const auto file = folder / "tokenizer.json";
  std::ofstream(file) << R"({"10": "▁Hello", "11": "▁wor", "12": "ld", "13": "▁▁a", "14": "▁",
    "15": "▁b", "16": "\tx", "17": "y\tz",
    "20": "<fr>", "21": "<de>", "22": "<ja>", "23": "es", "24": "<en>", "26": "<it>"})";
  return NemotronMultilingualTokenizer(file, {20, 21, 22, 23, 24, 25});
}

TEST(NemotronMultilingualTokenizer, DecodesTextAndTheFirstAnnouncedLanguage) {
  const platform::testing::TemporaryFolder folder;
  const auto tokenizer = tokenizerIn(folder);
  struct Case {
    std::vector<std::int64_t> ids;
    NemotronMultilingualDecoded decoded;
  };
  const Case cases[] = {
      {{}, {"", std::nullopt}},
      {{10, 11, 12}, {"Hello world", std::nullopt}},
      {{13, 14, 15}, {"a b", std::nullopt}},
      {{20, 21}, {"", "fr"}},
      {{25, 22, 10}, {"Hello", "ja"}},
      {{23}, {"", "es"}},
      // An id outside the vocabulary adds nothing; a tag id in the middle is dropped.
      {{10, 999, 24, 11, 12}, {"Hello world", "en"}},
      {{16, 17}, {"xy\tz", std::nullopt}},
      // A tag piece whose id is not a tag is ordinary text.
      {{26}, {"<it>", std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.ids));
    EXPECT_EQ(tokenizer.decode(c.ids), c.decoded);
  }
}

TEST(NemotronMultilingualTokenizer, FindsTagsOnlyAmongTheTagIds) {
  const platform::testing::TemporaryFolder folder;
  const auto tokenizer = tokenizerIn(folder);
  EXPECT_EQ(tokenizer.languageTagTokenId("en"), 24);
  EXPECT_EQ(tokenizer.languageTagTokenId("it"), std::nullopt);
  EXPECT_EQ(tokenizer.languageTagTokenId("es"), std::nullopt);
  EXPECT_EQ(tokenizer.tokenPiece(12), "ld");
  EXPECT_EQ(tokenizer.tokenPiece(25), std::nullopt);
}

TEST(NemotronMultilingualTokenizer, StripsOnlyWholeAngleBrackets) {
  struct Case {
    const char* piece;
    const char* stripped;
  };
  for (const Case c : {Case{"<de>", "de"}, Case{"<>", ""}, Case{"<", "<"}, Case{"en", "en"},
                       Case{"<zh-TW>", "zh-TW"}, Case{"<en", "<en"}}) {
    EXPECT_EQ(NemotronMultilingualTokenizer::stripLanguageTag(c.piece), c.stripped) << c.piece;
  }
}

TEST(NemotronMultilingualTokenizer, ReaderErrorsPassThrough) {
  const platform::testing::TemporaryFolder folder;
  EXPECT_THROW(NemotronMultilingualTokenizer(folder / "missing.json", {}),
               platform::json::JsonError);
}

}  // namespace nemotron_multilingual_tokenizer_test
}  // namespace corvane
