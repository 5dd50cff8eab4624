#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tts/frontend/japanese_cutlet.h"

namespace corvane {
namespace japanese_cutlet_test {

using JapaneseCutlet::Word;

std::string readingPhonemes(const std::string& hira) {
  return JapaneseCutlet::wordPhonemes(Word{"語", JapaneseCutlet::toHiragana(hira), 6});
}

TEST(JapaneseKanaTest, ReadingsBecomePhonemes) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"きゃ", "kʲa"},
      {"きぇ", "kʲe"},
      {"みぇ", "mʲe"},
      {"かっぱ", "kaʔpa"},
      {"あっ", "aʔ"},
      {"っゃ", ""},
      {"らーめん", "ɾaːmeɴ"},
      {"すゝ", "sɨsɨ"},
      {"かゞ", "kaɡa"},
      {"ゞ", ""},
      {"か々", "ka"},
      {"ゔぁ", "va"},
      {"ヴァ", "va"},
      {"ヷ", "va"},
      {"コンピューター", "kompʲɨːtaː"},
      {"か\u3099", "ɡa"},
  };
  for (const auto& [hira, expected] : cases) EXPECT_EQ(readingPhonemes(hira), expected) << hira;
}

TEST(JapaneseKanaTest, TheMoraicNTakesThePlaceOfWhatFollows) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"ば", "m"}, {"か", "ŋ"}, {"に", "ɲ"}, {"じ", "ɲ"}, {"な", "n"}, {"さ", "ɴ"}, {"あ", "ɴ"}};
  for (const auto& [next, expected] : cases) {
    EXPECT_EQ(JapaneseCutlet::mapKana(std::nullopt, "ん", next), expected) << next;
  }
  EXPECT_EQ(JapaneseCutlet::mapKana(std::nullopt, "ん", std::nullopt), "ɴ");
}

TEST(JapaneseKanaTest, WordsByTheirCategory) {
  EXPECT_EQ(JapaneseCutlet::wordPhonemes(Word{"ABC", "", 2}), "ABC");
  EXPECT_EQ(JapaneseCutlet::wordPhonemes(Word{"「", "", 3}), "“");
  EXPECT_EQ(JapaneseCutlet::wordPhonemes(Word{"★", "", 3}), "★");
  EXPECT_EQ(JapaneseCutlet::wordPhonemes(Word{"漢", "かん", 2}), "");
  EXPECT_EQ(JapaneseCutlet::wordPhonemes(Word{"", "", 6}), "");
  EXPECT_EQ(JapaneseCutlet::addDakuten("は"), "ば");
  EXPECT_EQ(JapaneseCutlet::addDakuten("あ"), std::nullopt);
}

TEST(JapaneseNumberTest, NumbersReadInKana) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"0", "ゼロ"},
      {"00", "ゼロ"},
      {"000", "ゼロ"},
      {"007", "なな"},
      {"10", "じゅう"},
      {"15", "じゅうご"},
      {"20", "にじゅう"},
      {"99", "きゅうじゅうきゅう"},
      {"100", "ひゃく"},
      {"305", "さんびゃくご"},
      {"610", "ろっぴゃくじゅう"},
      {"800", "はっぴゃく"},
      {"1000", "せん"},
      {"2024", "にせんにじゅうよん"},
      {"3000", "さんぜん"},
      {"8001", "はっせんいち"},
      {"10000", "いちまん"},
      {"11000", "いちまんいっせん"},
      {"100000", "じゅうまん"},
      {"20000000", "にせんまん"},
      {"100000000", "いちおく"},
      {"123456789", "いちおくにせんさんびゃくよんじゅうごまんろくせんななひゃくはちじゅうきゅう"},
      {"1234567890", "いちにさんよんごろくななはちきゅうゼロ"},
      {"0012345678", "ゼロゼロいちにさんよんごろくななはち"},
      {"", ""},
  };
  for (const auto& [digits, expected] : cases) {
    EXPECT_EQ(JapaneseCutlet::numberKana(digits), expected) << digits;
  }
}

TEST(JapaneseNumberTest, TextPreparationReadsNumbersAndRanges) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"3時", " さん時"},       {"1〜3", " いちから さん"},
      {"1,000", " いち, ゼロ"}, {"〜あ", "〜あ"},
      {"あ～", "あ~"},          {"ㇰ", "ク"},
      {"１２", " じゅうに"},    {"ｶﾞ", "ガ"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(JapaneseCutlet::prepareText(text), expected) << text;
  }
  EXPECT_EQ(JapaneseCutlet::normalizeText("ﾃﾞｰﾀ"), "データ");
  EXPECT_EQ(JapaneseCutlet::normalizeText("～5"), "〜5");
  EXPECT_EQ(JapaneseCutlet::normalizeText("～あ１"), "～あ１");
  EXPECT_TRUE(JapaneseCutlet::isDecimalDigit("５"));
  EXPECT_FALSE(JapaneseCutlet::isDecimalDigit("五"));
}

}  // namespace japanese_cutlet_test
}  // namespace corvane
