#include "engine/tts/frontend/kokoro_ane_vocab.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "platform/json/json.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace kokoro_ane_vocab_test {

class KokoroAneVocabTest : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& json) {
    const auto file = folder_ / "vocab.json";
    std::ofstream(file, std::ios::binary) << json;
    return file;
  }

  KokoroAneVocab loadText(const std::string& json) { return KokoroAneVocab::load(write(json)); }

  platform::testing::TemporaryFolder folder_;
};

TEST_F(KokoroAneVocabTest, KeepsOnlyOneCharacterNamesWithIntegerValues) {
  const KokoroAneVocab vocab = loadText(
      R"({"a": 43, "ə": 83, " ": 16, ",": 3, "ab": 7, "": 8, "s": "x", "t": [1], "u": 1.5,)"
      R"( "é": 99, "ˈ": 156})");
  const KokoroAneVocab::Map expected{{"a", 43}, {"ə", 83}, {" ", 16},
                                     {",", 3},  {"é", 99}, {"ˈ", 156}};
  EXPECT_EQ(vocab.map(), expected);
}

TEST_F(KokoroAneVocabTest, EncodesScalarByScalarBetweenFrameTokens) {
  const KokoroAneVocab vocab =
      loadText(R"({"h": 50, "ə": 83, "l": 54, "ˈ": 156, "O": 31, " ": 16, ".": 4, "é": 99})");
  const std::vector<std::pair<std::string, std::vector<std::int32_t>>> cases{
      {"", {0, 0}},
      {"həlˈO", {0, 50, 83, 54, 156, 31, 0}},
      {"h ə.", {0, 50, 16, 83, 4, 0}},
      // Symbols the table lacks vanish.
      {"hxə", {0, 50, 83, 0}},
      // A base letter and its combining accent are two scalars: the composed key never matches.
      {"e\xCC\x81", {0, 0}},
      {"é", {0, 99, 0}},
      // An ill-formed byte is one unknown scalar.
      {"h\xFF"
       "ə",
       {0, 50, 83, 0}},
  };
  for (const auto& [phonemes, ids] : cases) EXPECT_EQ(vocab.encode(phonemes), ids) << phonemes;
}

TEST_F(KokoroAneVocabTest, ASingletonScalarFindsItsComposedKey) {
  // The Ohm sign composes to the Greek capital omega the table holds.
  const KokoroAneVocab vocab = loadText(R"({"Ω": 7})");
  EXPECT_EQ(vocab.encode("\xE2\x84\xA6"), (std::vector<std::int32_t>{0, 7, 0}));
}

TEST_F(KokoroAneVocabTest, LimitCountsScalarsBeforeLookup) {
  const KokoroAneVocab vocab = loadText(R"({"a": 1})");
  EXPECT_EQ(vocab.encode(std::string(510, 'a')).size(), 512u);
  // Unknown symbols count too.
  std::string unknown;
  for (int i = 0; i < 511; ++i) unknown += "ʒ";
  try {
    vocab.encode(unknown);
    FAIL() << "511 scalars were accepted";
  } catch (const KokoroAneError& error) {
    EXPECT_EQ(error.kind(), KokoroAneErrorKind::phonemeSequenceTooLong);
    EXPECT_STREQ(error.what(), "KokoroAne phoneme sequence has 511 characters (max 510).");
  }
}

TEST_F(KokoroAneVocabTest, FileErrors) {
  try {
    KokoroAneVocab::load(folder_ / "missing.json");
    FAIL();
  } catch (const KokoroAneError& error) {
    EXPECT_EQ(error.kind(), KokoroAneErrorKind::vocabMissing);
    EXPECT_EQ(std::string(error.what()),
              "KokoroAne vocab.json not found at " + (folder_ / "missing.json").string() + ".");
  }
  const std::vector<std::pair<std::string, std::string>> malformed{
      {"[1, 2]", "expected top-level JSON object"},
      {"\"a\"", "expected top-level JSON object"},
      {R"({"a": 2147483648})", "the id of 'a' does not fit in 32 bits"},
      {R"({"a": -2147483649})", "the id of 'a' does not fit in 32 bits"},
  };
  for (const auto& [json, reason] : malformed) {
    const auto file = write(json);
    try {
      KokoroAneVocab::load(file);
      FAIL() << json;
    } catch (const KokoroAneError& error) {
      EXPECT_EQ(error.kind(), KokoroAneErrorKind::vocabParseFailed);
      EXPECT_EQ(std::string(error.what()),
                "KokoroAne vocab.json at " + file.string() + " is malformed: " + reason);
    }
  }
  EXPECT_THROW(loadText("{\"a\": "), platform::json::JsonError);
  EXPECT_TRUE(loadText(R"({"a": 2147483647, "b": -2147483648})").map().size() == 2);
  EXPECT_TRUE(loadText("{}").map().empty());
}

}  // namespace kokoro_ane_vocab_test
}  // namespace corvane
