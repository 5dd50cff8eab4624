#include "engine/asr/vocabulary/ctc_tokenizer.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/asr/vocabulary/custom_vocabulary.h"
#include "platform/json/json.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace ctc_tokenizer_test {
namespace {

using Ids = std::vector<int>;

// Pieces of a small English-like model; merges build "▁new", "▁york" and "york".
const char* const smallTokenizer = R"({
  "model": {
    "type": "BPE",
    "vocab": {"<unk>": 30, "▁": 1, "n": 2, "e": 3, "w": 4, "y": 5, "o": 6, "r": 7, "k": 8,
              "▁n": 9, "▁ne": 10, "▁new": 11, "yo": 12, "yor": 13, "york": 14, "▁york": 15,
              "a": 16, "aa": 17, "e\u0301": 18, "\t": 19, "ne": 20, "new": 21},
    "merges": ["▁ n", "▁n e", "▁ne w", "y o", "yo r", "yor k", "▁ york", "a a", "n e", "ne w",
               "nomerge", "x  y", "  leading space"]
  },
  "added_tokens": [{"content": "k", "id": 99}, {"content": "broken"}, {"id": 3}],
  "normalizer": null
})";

class CtcTokenizerTest : public ::testing::Test {
 protected:
  std::filesystem::path folderWith(const std::string& json) {
    const auto folder = folder_ / std::to_string(count_++);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "tokenizer.json", std::ios::binary) << json;
    return folder;
  }

  platform::testing::TemporaryFolder folder_;
  int count_ = 0;
};

TEST_F(CtcTokenizerTest, ReadsTheMergeListInFileOrder) {
  const BpeTokenizer tokenizer = BpeTokenizer::load(folderWith(smallTokenizer));
  ASSERT_EQ(tokenizer.merges().size(), 12u);
  // Two spaces: the right part keeps the second; a leading space is skipped over.
  EXPECT_EQ(tokenizer.merges()[10], (BpeTokenizer::Merge{"x", " y"}));
  EXPECT_EQ(tokenizer.merges()[11], (BpeTokenizer::Merge{"leading", "space"}));
  EXPECT_EQ(tokenizer.addedTokens().size(), 1u);
}

TEST_F(CtcTokenizerTest, Encodes) {
  const CtcTokenizer tokenizer = CtcTokenizer::load(folderWith(smallTokenizer));
  const BpeTokenizer& bpe = tokenizer.bpeTokenizer();
  struct Case {
    const char* name;
    std::string text;
    bool prefix;
    Ids expected;
  };
  const Case cases[] = {
      {"empty", "", false, {}},
      {"empty with prefix", "", true, {1}},
      {"two words with prefix", "New York", true, {11, 15}},
      {"two words without prefix", "New York", false, {21, 15}},
      {"upper and full-width letters", "ＮＥＷ YORK", true, {11, 15}},
      {"tab is not a word boundary", "new\tyork", false, {21, 19, 14}},
      {"unknown piece falls back to <unk>", "q", false, {30}},
      {"added token wins over vocab", "k", false, {99}},
      {"equal pairs merge leftmost first", "aaa", false, {17, 16}},
      {"composed input equals a decomposed piece", "\u00e9", false, {18}},
  };
  for (const Case& c : cases) EXPECT_EQ(bpe.encode(c.text, c.prefix), c.expected) << c.name;
  EXPECT_EQ(tokenizer.encode("new"), (Ids{11}));
  EXPECT_EQ(tokenizer.encodeWithoutPrefix("new"), (Ids{21}));
  EXPECT_EQ(tokenizer.encodeVariants("new"), (std::vector<Ids>{{11}, {21}}));
  EXPECT_EQ(tokenizer.encodeVariants("york"), (std::vector<Ids>{{15}, {14}}));
}

TEST_F(CtcTokenizerTest, UnknownPiecesWithoutUnkAreZero) {
  const BpeTokenizer tokenizer = BpeTokenizer::load(
      folderWith(R"({"model": {"type": "BPE", "vocab": {"a": 5}, "merges": []}})"));
  EXPECT_EQ(tokenizer.encode("ab", false), (Ids{5, 0}));
  EXPECT_EQ(CtcTokenizer(std::make_shared<BpeTokenizer>(tokenizer)).encodeVariants("ab"),
            (std::vector<Ids>{{0, 5, 0}, {5, 0}}));
}

TEST_F(CtcTokenizerTest, RefusesFilesItCannotRead) {
  struct Case {
    const char* name;
    std::string json;
    BpeTokenizerErrorKind kind;
    std::string description;
  };
  const Case cases[] = {
      {"root array", "[]", BpeTokenizerErrorKind::invalidJSON,
       "Invalid JSON: Root is not a dictionary"},
      {"no model", "{}", BpeTokenizerErrorKind::missingField, "Missing required field: model"},
      {"no type", R"({"model": {}})", BpeTokenizerErrorKind::missingField,
       "Missing required field: model.type"},
      {"unigram", R"({"model": {"type": "Unigram"}})",
       BpeTokenizerErrorKind::unsupportedTokenizerType,
       "Unsupported tokenizer type: Unigram. Only 'BPE' is supported."},
      {"vocab of strings", R"({"model": {"type": "BPE", "vocab": {"a": "1"}, "merges": []}})",
       BpeTokenizerErrorKind::missingField, "Missing required field: model.vocab"},
      {"merges as pairs", R"({"model": {"type": "BPE", "vocab": {}, "merges": [["a", "b"]]}})",
       BpeTokenizerErrorKind::missingField, "Missing required field: model.merges"},
  };
  for (const Case& c : cases) {
    const auto folder = folderWith(c.json);
    try {
      BpeTokenizer::load(folder);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const BpeTokenizerError& error) {
      EXPECT_EQ(error.kind(), c.kind) << c.name;
      EXPECT_EQ(std::string(error.what()), c.description) << c.name;
    }
    try {
      CtcTokenizer::load(folder);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const CtcTokenizerError& error) {
      EXPECT_EQ(error.kind(), CtcTokenizerErrorKind::initializationFailed);
      EXPECT_EQ(std::string(error.what()),
                "Failed to initialize HuggingFace tokenizer: " + c.description);
    }
  }
  EXPECT_THROW(BpeTokenizer::load(folderWith("{")), platform::json::JsonError);
}

TEST_F(CtcTokenizerTest, MissingFileNamesTheFileOrTheFolder) {
  const auto empty = folder_ / "empty";
  std::filesystem::create_directories(empty);
  try {
    BpeTokenizer::load(empty);
    ADD_FAILURE() << "no error";
  } catch (const BpeTokenizerError& error) {
    EXPECT_EQ(std::string(error.what()),
              "tokenizer.json not found at " + (empty / "tokenizer.json").string());
  }
  try {
    CtcTokenizer::load(empty);
    ADD_FAILURE() << "no error";
  } catch (const CtcTokenizerError& error) {
    EXPECT_EQ(error.kind(), CtcTokenizerErrorKind::tokenizerNotFound);
    EXPECT_EQ(std::string(error.what()), "tokenizer.json not found at " + empty.string());
  }
}

TEST_F(CtcTokenizerTest, FillsMissingCtcTokenIds) {
  const CtcTokenizer tokenizer = CtcTokenizer::load(folderWith(smallTokenizer));
  CustomVocabularyContext context;
  context.minSimilarity = 0.7f;
  context.terms = {CustomVocabularyTerm("New", 1.0f, {}, Ids{7}, Ids{1, 2}),
                   CustomVocabularyTerm("York", 2.0f, std::vector<std::string>{"yawk"}, {}, Ids{}),
                   CustomVocabularyTerm("new")};
  const auto filled = context.fillingCtcTokenIds(tokenizer);
  EXPECT_EQ(filled.tokenizedCount, 2);
  EXPECT_TRUE(filled.droppedTexts.empty());
  EXPECT_EQ(filled.context.minSimilarity, 0.7f);
  ASSERT_EQ(filled.context.terms.size(), 3u);
  EXPECT_EQ(filled.context.terms[0], context.terms[0]);  // given ids are kept as they are
  EXPECT_EQ(filled.context.terms[1],
            CustomVocabularyTerm("York", 2.0f, std::vector<std::string>{"yawk"}, {}, Ids{15}));
  EXPECT_EQ(filled.context.terms[2].ctcTokenIds(), (Ids{11}));
}

}  // namespace
}  // namespace ctc_tokenizer_test
}  // namespace corvane
