#include "engine/tts/chatterbox/chatterbox_tokenizer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/tts/chatterbox/chatterbox_error.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace chatterbox_tokenizer_test {
namespace {

using platform::testing::TemporaryFolder;
using Ids = std::vector<std::int64_t>;

constexpr const char* kTokenizerJson = R"({
  "added_tokens": [
    {"id": 3, "content": "[S"}, {"id": 4, "content": "[en]"},
    {"id": 2, "content": "[SPACE]"}, {"id": 0, "content": "[UNK]"}],
  "model": {
    "vocab": {"[UNK]": 0, "h": 5, "i": 6, "hi": 7, "t": 8, "e": 9, "r": 10, "th": 11,
              "the": 12, "ere": 13, "there": 14, "\u0301": 15, "e\u0301": 16, "[": 17,
              "x": 18, "[S": 3, "[SPACE]": 2, "[en]": 4},
    "merges": ["h i", ["t", "h"], "th e", ["e", "r", "e"], "r e", "e re", "th ere",
               "e \u0301", 42, ["t", "h"]]
  }
})";

std::filesystem::path writeTokenizer(const TemporaryFolder& folder, const std::string& text) {
  const std::filesystem::path path = folder / "grapheme.json";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(ChatterboxTokenizerTest, EncodesLanguageTagWordsAndSpaces) {
  TemporaryFolder folder;
  const ChatterboxTokenizer tokenizer(writeTokenizer(folder, kTokenizerJson));
  struct Case {
    const char* text;
    const char* language;
    Ids ids;
  };
  for (const Case& c : {
           Case{"Hi there", "en", {4, 7, 2, 14}},
           Case{"Hi there", "EN", {4, 7, 2, 14}},
           // É lower-cases and decomposes into e and a combining acute, which the split
           // pattern keeps inside the word and the merges join.
           Case{"\u00C9", "en", {4, 16}},
           // A "[" that starts no added token is punctuation; "[S" wins over nothing longer.
           Case{"[x", "en", {4, 17, 18}},
           // Unknown scalars take the [UNK] id; a tag with no added token is spelled out.
           Case{"q", "XX", {17, 18, 18, 0, 0}},
       }) {
    EXPECT_EQ(tokenizer.encode(c.text, c.language), c.ids) << c.text;
  }
  EXPECT_EQ(tokenizer.addedTokens().front().content, "[SPACE]");
  EXPECT_EQ(tokenizer.addedTokens().back().content, "[S");
  EXPECT_EQ(tokenizer.unkId(), 0);
}

TEST(ChatterboxTokenizerTest, LaterMergeEntryKeepsItsRankAndOddEntriesAreSkipped) {
  TemporaryFolder folder;
  const ChatterboxTokenizer tokenizer(writeTokenizer(folder, kTokenizerJson));
  EXPECT_EQ(tokenizer.mergeRank().at("t h"), 9);
  EXPECT_EQ(tokenizer.mergeRank().count("e r e"), 0u);
  EXPECT_EQ(tokenizer.mergeRank().at("r e"), 4);
  EXPECT_EQ(tokenizer.applyMerges("there"), (Ids{14}));
  EXPECT_EQ(tokenizer.applyMerges("hit"), (Ids{7, 8}));
  EXPECT_TRUE(tokenizer.applyMerges("").empty());
}

TEST(ChatterboxTokenizerTest, RefusesMalformedFilesAndIdsOutsideTheTable) {
  const auto malformed = [](const std::string& json, std::int64_t size = 100) -> std::string {
    TemporaryFolder folder;
    try {
      ChatterboxTokenizer(writeTokenizer(folder, json)).validate(size);
    } catch (const ChatterboxError& error) {
      EXPECT_EQ(error.kind(), ChatterboxErrorKind::malformedAsset);
      return error.what();
    }
    return "no error";
  };
  const std::string prefix = "Chatterbox asset is malformed: ";
  struct Case {
    std::string json;
    std::int64_t size;
    std::string message;
  };
  for (const Case& c : {
           Case{R"({"model":{}})", 100, "tokenizer json missing model.vocab"},
           Case{R"([])", 100, "tokenizer json missing model.vocab"},
           Case{R"({"model":{"vocab":{"a":"1"}}})", 100,
                "tokenizer json: non-integer id for vocab entry 'a'"},
           Case{R"({"model":{"vocab":{}},"added_tokens":[{"content":"[a]"}]})", 100,
                "tokenizer json: malformed added_tokens entry"},
           Case{R"({"model":{"vocab":{"a":5}}})", 5, "tokenizer vocab id 5 for 'a' outside 0..<5"},
           Case{R"({"model":{"vocab":{"a":0}},"added_tokens":[{"content":"[a]","id":7}]})", 5,
                "tokenizer added-token id 7 for '[a]' outside 0..<5"},
           // Without "[UNK]" unknown pieces take id 1, which a one-row table cannot hold.
           Case{R"({"model":{"vocab":{"a":0}}})", 1, "tokenizer [UNK] id 1 out of range"},
       }) {
    EXPECT_EQ(malformed(c.json, c.size), prefix + c.message) << c.json;
  }
  EXPECT_EQ(malformed(R"({"model":{"vocab":{"a":0}},"added_tokens":5})", 2), "no error");
}

TEST(ChatterboxTokenizerTest, NormalizesPunctuationBeforeEncoding) {
  struct Case {
    const char* text;
    const char* prepared;
  };
  for (const Case& c : {
           Case{"", "You need to add some text for me to talk."},
           Case{"  \n ", "."},
           Case{"hello world", "Hello world."},
           Case{"Wait...", "Wait,"},
           Case{"yes - no?", "Yes, no?"},
           Case{"Note: this", "Note, this."},
           Case{"a;b", "A, b."},
           Case{"word \n\n , next", "Word, next."},
           Case{"\u2018quoted\u2019 \u201Cwords\u201D", "'quoted' \"words\"."},
           Case{"end\u3002", "End\u3002"},
           Case{"stop\uFF01", "Stop\uFF01"},
           Case{"a\u2014b\u2013c", "A-b-c."},
           Case{"and then\u2014", "And then-"},
           Case{"\u00DFtrasse", "SStrasse."},
       }) {
    EXPECT_EQ(ChatterboxTokenizer::normalizePunctuation(c.text), c.prepared) << c.text;
  }
}

}  // namespace
}  // namespace chatterbox_tokenizer_test
}  // namespace corvane
