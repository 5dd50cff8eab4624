#include "engine/asr/streaming/tokenizer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/foundation/asr_error.h"
#include "platform/json/json.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace tokenizer_test {

class TokenizerTest : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& text) {
    const std::filesystem::path path = folder_.path() / "vocab.json";
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  platform::testing::TemporaryFolder folder_;
};

TEST_F(TokenizerTest, DecodesPiecesIntoTrimmedWords) {
  const Tokenizer tokenizer(write(
      R"({"0": "\u2581hel", "1": "lo", "2": "\u2581wor", "3": "ld", "4": ".", "5": "\u2581",
          "-7": "\u2581neg", "+8": "\u2581plus", "x9": "\u2581skipped", "": "\u2581empty",
          "6": "\t"})"));
  struct Case {
    std::vector<int> ids;
    const char* text;
  };
  const Case cases[] = {
      {{}, ""},
      {{40, 41}, ""},
      {{0, 1}, "hello"},
      {{0, 1, 2, 3, 4}, "hello world."},
      {{0, 1, 5, 5, 2, 3}, "hello   world"},
      {{5, 0, 1, 6, 5}, "hello"},
      {{-7, 8}, "neg plus"},
      {{0, 99, 1}, "hello"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tokenizer.decode(c.ids), c.text);
  }
  EXPECT_EQ(tokenizer.vocab().size(), 11u);
  EXPECT_EQ(tokenizer.idToToken().size(), 9u);
  EXPECT_EQ(tokenizer.idToToken().at(-7), "\u2581neg");
}

TEST_F(TokenizerTest, RefusesWhatIsNotAnObjectOfPieces) {
  for (const char* text : {R"(["a", "b"])", R"({"0": 1})", R"({"0": ["a"]})", "7"}) {
    EXPECT_THROW(Tokenizer{write(text)}, ASRError) << text;
  }
  EXPECT_THROW(Tokenizer{write("{\"0\": ")}, platform::json::JsonError);
  EXPECT_THROW(Tokenizer{folder_.path() / "missing.json"}, platform::json::JsonError);
}

}  // namespace tokenizer_test
}  // namespace corvane
