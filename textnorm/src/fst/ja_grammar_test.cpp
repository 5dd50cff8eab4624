#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "textnorm/src/fst/testing/icu_spellout.h"

namespace textnorm {
namespace ja_grammar_test {

using testing::decimalDigits;
using testing::grouped;

std::optional<std::string> spoken(const std::string& text) { return testing::spokenIn(text, "ja"); }

TEST(JapaneseGrammar, ReadsNumbersInSentences) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"りんごが5個あります。", "りんごが五個あります。"},
      {"2人で行きます", "二人で行きます"},
      {"気温は-3度", "気温はマイナス三度"},
      {"人口1,234,567人", "人口百二十三万四千五百六十七人"},
      {"10", "十"},
      {"1111", "千百十一"},
      {"10001", "一万一"},
      {"10000000", "千万"},
      {"100000000", "一億"},
      {"1000000000000", "一兆"},
      {"1234567890123456", "千二百三十四兆五千六百七十八億九千十二万三千四百五十六"},
      {"3.14", "三点一四"},
      {"0.5", "零点五"},
      {"50%オフ", "五十パーセントオフ"},
      {"2.5％", "二点五パーセント"},
      {"3/4", "四分の三"},
      {"第3回", "第三回"},
      {"3番目", "三番目"},
      {"2020年3月4日", "二千二十年三月四日"},
      {"2020-03-04", "二千二十年三月四日"},
      {"2020/3/4", "二千二十年三月四日"},
      {"15時30分", "十五時三十分"},
      {"15:30", "十五時三十分"},
      {"3:05", "三時五分"},
      {"9:00", "九時"},
      {"9:00:05", "九時零分五秒"},
      {"¥500", "五百円"},
      {"￥1,000", "千円"},
      {"500円", "五百円"},
      {"$5", "五ドル"},
      {"€2.5", "二点五ユーロ"},
      {"007", "零零七"},
      {"12345678901234567890", "一二三四五六七八九零一二三四五六七八九零"},
      {"数字はありません。", "数字はありません。"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(spoken(text), expected) << text;
}

// ICU writes 〇 where the grammars write 零 (the README's choice).
std::string withReadmeChoices(std::string text) {
  const std::string icuZero = "〇";
  for (auto at = text.find(icuZero); at != std::string::npos; at = text.find(icuZero, at)) {
    text.replace(at, icuZero.size(), "零");
  }
  return text;
}

TEST(JapaneseGrammar, CardinalsAreReadAsIcuSpellsThem) {
  const testing::IcuSpellout icu("ja", "%spellout-cardinal");
  std::vector<std::int64_t> values;
  for (std::int64_t value = 0; value < 120; ++value) values.push_back(value);
  for (std::int64_t value = 120; value <= 10000; value += 7) values.push_back(value);
  std::mt19937_64 random(37);
  std::uniform_int_distribution<std::int64_t> below(0, 999'999'999'999);
  for (int i = 0; i < 300; ++i) values.push_back(below(random));
  for (const auto value : values) {
    const auto digits = decimalDigits(value);
    const auto words = withReadmeChoices(icu(value));
    EXPECT_EQ(spoken("羊が" + digits + "匹"), "羊が" + words + "匹") << digits;
    EXPECT_EQ(spoken("約" + grouped(digits, ",")), "約" + words) << digits;
  }
}

TEST(JapaneseGrammar, NoDigitSurvivesAndPlainTextStays) {
  static constexpr const char* kPieces[] = {"私", "は", "5",  "0",  "2020",  "3.14", "1,234", "第",
                                            "個", "年", "月", "日", "%",     "/",    "-",     ":",
                                            "¥",  "。", "、", " ",  "Äpfel", "😀",    "."};
  std::mt19937 random(11);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
  for (int round = 0; round < 200; ++round) {
    std::string text;
    for (int i = 0; i < 12; ++i) text += kPieces[pick(random)];
    const auto result = spoken(text);
    ASSERT_TRUE(result) << text;
    EXPECT_EQ(result->find_first_of("0123456789"), std::string::npos) << text << " -> " << *result;
  }
  for (const char* plain : {"今日はいい天気です。", "こんにちは、世界！", "mixed 日本語 text"}) {
    EXPECT_EQ(spoken(plain), plain);
  }
}

}  // namespace ja_grammar_test
}  // namespace textnorm
