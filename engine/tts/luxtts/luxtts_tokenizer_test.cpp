#include "engine/tts/luxtts/luxtts_tokenizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "engine/tts/luxtts/luxtts_error.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace luxtts_tokenizer_test {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::string tokenizerFailure(const std::string& contents) {
  try {
    LuxTtsTokenizer::parse(contents);
  } catch (const LuxTtsError& error) {
    EXPECT_EQ(error.kind(), LuxTtsErrorKind::tokenizerFailed);
    return error.what();
  }
  return "";
}

TEST(LuxTtsTokenizerTest, ReadsSymbolsAndSignedIds) {
  const LuxTtsTokenizer tokenizer = LuxTtsTokenizer::parse("_\t0\n\na\t5\n\t9\nb\t-7\nc\t+7\n\n");
  EXPECT_EQ(tokenizer.padId(), 0);
  EXPECT_EQ(tokenizer.vocabSize(), 5U);
  EXPECT_EQ(tokenizer.tokenToId().at("a"), 5);
  EXPECT_EQ(tokenizer.tokenToId().at(""), 9);
  EXPECT_EQ(tokenizer.tokenToId().at("b"), -7);
  EXPECT_EQ(tokenizer.tokenToId().at("c"), 7);
}

TEST(LuxTtsTokenizerTest, RefusesMalformedLines) {
  for (const char* line : {"a5", "a\t", "a\tx", "a\t+", "a\t 5", "a\t5\t6", "a\t-+5", "a\t+-5"}) {
    EXPECT_EQ(tokenizerFailure(std::string("_\t0\n") + line + "\n"),
              std::string("LuxTTS tokenizer failure: malformed tokens.txt line: ") + line)
        << line;
  }
  EXPECT_EQ(tokenizerFailure("_\t0\na\t1\na\t2\n"), "LuxTTS tokenizer failure: duplicate token: a");
  EXPECT_EQ(tokenizerFailure("a\t1\n"),
            "LuxTTS tokenizer failure: tokens.txt has no pad token '_'");
  // CR LF line ends leave a CR after each id, which is not a decimal integer.
  EXPECT_THAT(tokenizerFailure("_\t0\r\na\t1\r\n"), HasSubstr("malformed tokens.txt line: _\t0\r"));
}

TEST(LuxTtsTokenizerTest, RefusesIdsTheEncoderCannotTake) {
  for (const char* id : {"2147483648", "-2147483649", "99999999999999999999999"}) {
    EXPECT_THAT(tokenizerFailure(std::string("_\t0\na\t") + id + "\n"),
                HasSubstr("out of the 32-bit range"))
        << id;
  }
  EXPECT_EQ(LuxTtsTokenizer::parse("_\t2147483647\n").padId(), 2147483647);
  EXPECT_EQ(LuxTtsTokenizer::parse("_\t-2147483648\n").padId(), -2147483648LL);
}

TEST(LuxTtsTokenizerTest, LooksUpEveryScalarAndSkipsUnknownOnes) {
  const LuxTtsTokenizer tokenizer = LuxTtsTokenizer::parse("_\t0\na\t1\nb\t2\n\xCC\x81\t3\nˈ\t4\n");
  EXPECT_THAT(tokenizer.tokenIds("ab?!"), ElementsAre(1, 2));
  // A letter with a combining accent is two scalars.
  EXPECT_THAT(tokenizer.tokenIds("a\xCC\x81"), ElementsAre(1, 3));
  EXPECT_THAT(tokenizer.tokenIds("ˈa"), ElementsAre(4, 1));
  EXPECT_THAT(tokenizer.tokenIds(std::vector<std::string>{"a", "zz", "b"}), ElementsAre(1, 2));
}

TEST(LuxTtsTokenizerTest, ReadsTheFileAndNamesAnUnreadableOne) {
  platform::testing::TemporaryFolder folder;
  std::ofstream(folder / "tokens.txt") << "_\t0\nx\t3\n";
  EXPECT_EQ(LuxTtsTokenizer(folder / "tokens.txt").tokenToId().at("x"), 3);
  try {
    LuxTtsTokenizer tokenizer(folder / "missing.txt");
    FAIL();
  } catch (const LuxTtsError& error) {
    EXPECT_THAT(error.what(), HasSubstr("cannot read " + (folder / "missing.txt").string() + ": "));
  }
}

}  // namespace luxtts_tokenizer_test
}  // namespace corvane
