#include "engine/tts/chatterbox/chatterbox_nano_tokenizer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/tts/chatterbox/chatterbox_error.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace chatterbox_nano_tokenizer_test {
namespace {

using platform::testing::TemporaryFolder;
using Ids = std::vector<std::int64_t>;

void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// "Ġ" is the byte-level character of a space.
constexpr const char* kVocab =
    R"({"#":0,"##":1,"h":2,"e":3,"l":4,"o":5,"he":6,"ll":7,"hell":8,"hello":9,"\u0120":10,)"
    R"("\u0120w":11,"w":12,"!":13,"x":14})";
constexpr const char* kMerges = "#version: 0.2\n# #\nh e\nl l\nhe ll\nhell o\n\n\u0120 w\n";

struct Files {
  TemporaryFolder folder;
  std::filesystem::path vocab = folder / "vocab.json";
  std::filesystem::path merges = folder / "merges.txt";
  std::filesystem::path added = folder / "added_tokens.json";

  Files(const std::string& vocabText = kVocab, const std::string& mergesText = kMerges,
        const std::string& addedText = R"({"<x>":20,"<xy>":21})") {
    writeText(vocab, vocabText);
    writeText(merges, mergesText);
    writeText(added, addedText);
  }
  ChatterboxNanoTokenizer tokenizer() const { return {vocab, merges, added}; }
};

TEST(ChatterboxNanoTokenizerTest, MergesHashesWhileSkippingOnlyTheVersionHeader) {
  const Files files;
  const ChatterboxNanoTokenizer tokenizer = files.tokenizer();
  EXPECT_EQ(tokenizer.mergeRank().count("# #"), 1u);
  EXPECT_EQ(tokenizer.mergeRank().at("h e"), 1);
  EXPECT_EQ(tokenizer.mergeRank().count("#version: 0.2"), 0u);
  EXPECT_EQ(tokenizer.encode("##"), (Ids{1}));
}

TEST(ChatterboxNanoTokenizerTest, EncodesPiecesAddedTokensAndDropsUnknownUnits) {
  const Files files;
  const ChatterboxNanoTokenizer tokenizer = files.tokenizer();
  struct Case {
    const char* text;
    Ids ids;
  };
  for (const Case& c : {
           Case{"hello", {9}},
           Case{"hello w!", {9, 11, 13}},
           // "<x>" inside a word is split out; the longer "<xy>" wins where both start.
           Case{"hel<x>lo<xy>", {6, 4, 20, 4, 5, 21}},
           // "q" and "é" have no vocabulary entry: their units vanish.
           Case{"qhe é", {6, 10}},
           Case{"", {}},
       }) {
    EXPECT_EQ(tokenizer.encode(c.text), c.ids) << c.text;
  }
  ASSERT_EQ(tokenizer.addedTokens().size(), 2u);
  EXPECT_EQ(tokenizer.addedTokens().front().content, "<xy>");
}

TEST(ChatterboxNanoTokenizerTest, RefusesMalformedFilesAndOutOfRangeIds) {
  const auto malformed = [](const auto& action) -> std::string {
    try {
      action();
    } catch (const ChatterboxError& error) {
      EXPECT_EQ(error.kind(), ChatterboxErrorKind::malformedAsset);
      return error.what();
    }
    return "no error";
  };
  const std::string prefix = "Chatterbox asset is malformed: ";
  EXPECT_EQ(malformed([] { Files("[1]").tokenizer(); }), prefix + "vocab.json: not an object");
  EXPECT_EQ(malformed([] { Files(R"({"a":1.5})").tokenizer(); }),
            prefix + "vocab.json: non-integer id for 'a'");
  EXPECT_EQ(malformed([] { Files(kVocab, kMerges, R"({"<s>":"1"})").tokenizer(); }),
            prefix + "added_tokens.json: non-integer id for '<s>'");
  const Files files;
  const ChatterboxNanoTokenizer tokenizer = files.tokenizer();
  EXPECT_NO_THROW(tokenizer.validate(22));
  EXPECT_EQ(malformed([&] { tokenizer.validate(21); }),
            prefix + "added-token id 21 for '<xy>' outside 0..<21");
  const Files negative(R"({"a":-1})");
  EXPECT_EQ(malformed([&] { negative.tokenizer().validate(5); }),
            prefix + "vocab id -1 for 'a' outside 0..<5");
}

TEST(ChatterboxNanoTokenizerTest, PreparesTextForSpeaking) {
  struct Case {
    const char* text;
    const char* prepared;
  };
  for (const Case& c : {
           Case{"", "You need to add some text for me to talk."},
           Case{"hello   world", "Hello world."},
           Case{" hello", "hello."},
           Case{"Wait\u2026", "Wait,"},
           Case{"Time: now", "Time, now."},
           Case{"one \u2014 two", "One - two."},
           Case{"\u201CHi\u201D", "\"Hi\"."},
           Case{"it\u2019s ok?", "It's ok?"},
           Case{"a -", "A -"},
           Case{"x ,\n y", "X, y."},
           Case{"\u00E9t\u00E9", "\u00C9t\u00E9."},
           Case{" \n\t", "."},
       }) {
    EXPECT_EQ(ChatterboxNanoTokenizer::prepareText(c.text), c.prepared) << c.text;
  }
}

}  // namespace
}  // namespace chatterbox_nano_tokenizer_test
}  // namespace corvane
