#include "engine/tts/neutts/neutts_bpe_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tts/neutts/testing/neutts_test_files.h"
#include "platform/json/json.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace neutts_bpe_tokenizer_test {
namespace {

using Tokenizer = NeuTtsBpeTokenizer;
using Ids = std::vector<std::int64_t>;

// Byte symbols: "h" 0, "e" 1, "l" 2, "o" 3, "Ġ" (the space) 4, "w" 5, "r" 6, "d" 7, "!" 8.
constexpr const char* kVocab =
    R"("h":0,"e":1,"l":2,"o":3,"Ġ":4,"w":5,"r":6,"d":7,"!":8,"he":9,"ll":10,"hell":11,)"
    R"("hello":12,"Ġw":13,"or":14,"Ġwor":15,"Ġworld":16,"<|X|>":17,"bad":"18","<|Y|>":30)";

std::string tokenizerJson(const std::string& merges, const std::string& extra = "") {
  return std::string(R"({"model":{"type":"BPE","vocab":{)") + kVocab + R"(},"merges":)" + merges +
         "}" + extra + "}";
}

class NeuTtsBpeTokenizerTest : public ::testing::Test {
 protected:
  Tokenizer load(const std::string& json) {
    const auto file = folder_ / ("tokenizer" + std::to_string(++files_) + ".json");
    neutts_test_files::writeText(file, json);
    return Tokenizer(file);
  }

  platform::testing::TemporaryFolder folder_;
  int files_ = 0;
};

// The same merges as strings and as pairs; "x" and "a b c" take up ranks 5 and 6.
constexpr const char* kStringMerges =
    R"(["h e","l l","he ll","hell o","x","a b c","Ġ w","o r","Ġw or","Ġwor l","Ġworl d","l d"])";
constexpr const char* kPairMerges =
    R"([["h","e"],["l","l"],["he","ll"],["hell","o"],["x"],["a","b","c"],["Ġ","w"],["o","r"],)"
    R"(["Ġw","or"],["Ġwor","l"],["Ġworl","d"],["l","d"]])";

TEST_F(NeuTtsBpeTokenizerTest, StringAndPairMergesGiveTheSameRanksAndIds) {
  const Tokenizer strings = load(tokenizerJson(kStringMerges));
  const Tokenizer pairs = load(tokenizerJson(kPairMerges));
  // A string is taken as it stands ("x" and "a b c" join nobody's pair); an array of one or
  // three parts is skipped. Either way the entry uses up its position.
  EXPECT_EQ(pairs.mergeRank().size(), 10u);
  for (const auto& [pair, rank] : pairs.mergeRank()) EXPECT_EQ(strings.mergeRank().at(pair), rank);
  EXPECT_EQ(strings.mergeRank().at("x"), 4);
  EXPECT_EQ(pairs.mergeRank().at("Ġ w"), 6);
  EXPECT_EQ(pairs.mergeRank().at("l d"), 11);
  // "hello" merges to one symbol; " world" to "Ġworld" through "Ġw", "Ġwor" and "Ġworl", which
  // outrank "l d"; "!" stands alone. In "old" the "l d" merge does win, and "ld" has no id.
  for (const Tokenizer* tokenizer : {&strings, &pairs}) {
    EXPECT_EQ(tokenizer->encode("hello world!"), (Ids{12, 16, 8}));
    EXPECT_EQ(tokenizer->encode("hell"), (Ids{11}));
    EXPECT_EQ(tokenizer->encode("old"), (Ids{3}));
  }
}

TEST_F(NeuTtsBpeTokenizerTest, SymbolsWithoutAnIdAndNonIntegerVocabEntriesAreDropped) {
  const Tokenizer tokenizer = load(tokenizerJson(kStringMerges));
  EXPECT_FALSE(tokenizer.vocab().contains("bad"));
  // "b" and "a" have no vocabulary id and vanish; nothing stands in for them.
  EXPECT_EQ(tokenizer.encode("bad hello"), (Ids{7, 4, 12}));
}

TEST_F(NeuTtsBpeTokenizerTest, TheDefaultPatternSplitsOffTheSpaceWithTheNextWord) {
  const Tokenizer tokenizer = load(tokenizerJson("[]"));
  EXPECT_EQ(tokenizer.splitPattern(), Tokenizer::defaultSplitPattern);
  EXPECT_EQ(Tokenizer::defaultSplitPattern.size(), 110u);
  // No merges: one id per byte symbol, the space as "Ġ" (U+0120) at the start of " world".
  EXPECT_EQ(tokenizer.encode("hello world"), (Ids{0, 1, 2, 2, 3, 4, 5, 3, 6, 2, 7}));
  EXPECT_EQ(tokenizer.byteChars()[' '], "\u0120");
  // Added tokens are never recognised inside text.
  EXPECT_EQ(tokenizer.encode("<|X|>"), (Ids{}));
}

struct PatternCase {
  const char* name;
  std::string preTokenizer;
  std::string expectedPattern;
};

TEST_F(NeuTtsBpeTokenizerTest, SplitPatternFromThePreTokenizerOrItsSequence) {
  const std::string split = R"({"type":"Split","pattern":{"Regex":"[a-z]+"},"behavior":"x"})";
  const std::string byteLevel = R"({"type":"ByteLevel","add_prefix_space":false})";
  const std::string fallback(Tokenizer::defaultSplitPattern);
  const PatternCase cases[] = {
      {"split", split, "[a-z]+"},
      {"sequence", R"({"type":"Sequence","pretokenizers":[)" + byteLevel + "," + split + "]}",
       "[a-z]+"},
      {"sequence without split", R"({"type":"Sequence","pretokenizers":[)" + byteLevel + "]}",
       fallback},
      {"split with a string pattern", R"({"type":"Split","pattern":{"String":" "}})", fallback},
      {"byte level", byteLevel, fallback},
      {"null", "null", fallback},
  };
  for (const PatternCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Tokenizer tokenizer =
        load(tokenizerJson(kStringMerges, R"(,"pre_tokenizer":)" + c.preTokenizer));
    EXPECT_EQ(tokenizer.splitPattern(), c.expectedPattern);
  }
  // Text between matches is not encoded: "[a-z]+" drops the space and the "!", so "world"
  // merges without its "Ġ" into "w", "or" and "ld" (no id).
  const Tokenizer letters = load(tokenizerJson(kStringMerges, R"(,"pre_tokenizer":)" + split));
  EXPECT_EQ(letters.encode("hello world!"), (Ids{12, 5, 14}));
}

TEST_F(NeuTtsBpeTokenizerTest, AddedTokensWinOverTheVocabulary) {
  const Tokenizer tokenizer = load(tokenizerJson(
      kStringMerges,
      R"(,"added_tokens":[{"id":40,"content":"<|X|>"},{"id":41},{"content":"<|Z|>","id":"7"},)"
      R"({"id":42,"content":"<|Z|>"},{"id":43,"content":"<|Z|>"}])"));
  EXPECT_EQ(tokenizer.tokenId("<|X|>"), 40);
  EXPECT_EQ(tokenizer.tokenId("<|Y|>"), 30);
  EXPECT_EQ(tokenizer.tokenId("<|Z|>"), 43);
  EXPECT_EQ(tokenizer.tokenId("<|W|>"), std::nullopt);
  EXPECT_EQ(tokenizer.addedTokens().size(), 2u);
}

struct MalformedCase {
  std::string json;
  std::string message;
};

TEST_F(NeuTtsBpeTokenizerTest, MalformedFilesAreRefusedWithTheirReason) {
  const MalformedCase cases[] = {
      {"[1,2]", "Malformed tokenizer.json: root is not an object"},
      {R"({"model":{"merges":[]}})", "Malformed tokenizer.json: missing model.vocab"},
      {R"({"model":{"vocab":[],"merges":[]}})", "Malformed tokenizer.json: missing model.vocab"},
      {R"({"model":{"vocab":{"a":1}}})", "Malformed tokenizer.json: missing model.merges"},
      {R"({"model":{"vocab":{"a":1},"merges":"a b"}})",
       "Malformed tokenizer.json: missing model.merges"},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      load(c.json);
      ADD_FAILURE() << "accepted";
    } catch (const Tokenizer::TokenizerError& error) {
      EXPECT_EQ(error.kind(), Tokenizer::TokenizerErrorKind::malformedTokenizerJson);
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
  EXPECT_THROW(load("{\"model\":"), platform::json::JsonError);
  EXPECT_THROW(Tokenizer(folder_ / "absent.json"), std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace neutts_bpe_tokenizer_test
}  // namespace corvane
