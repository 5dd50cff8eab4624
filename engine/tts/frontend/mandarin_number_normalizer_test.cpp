#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tts/frontend/mandarin_number_normalizer.h"

namespace corvane {
namespace mandarin_number_normalizer_test {

namespace M = MandarinNumberNormalizer;

TEST(MandarinNumberNormalizerTest, DatesTimesMoneyAndNumbersBecomeWords) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"2024年3月5日", "二零二四年三月五日"},
      {"2024年03月05号", "二零二四年三月五日"},
      {"2024-3-5", "二零二四年三月五日"},
      {"2024/03/05", "二零二四年三月五日"},
      {"2024-3-5日", "二千零二十四-三-五日"},
      {"2024年", "二零二四年"},
      {"2024", "二千零二十四"},
      {"12:30", "十二点三十分"},
      {"8:05", "八点五分"},
      {"10:00:00", "十点零分零秒"},
      {"¥100", "一百元"},
      {"$3.50", "三点五美元"},
      {"€0.99", "零点九九欧元"},
      {"￥10.0", "十元"},
      {"£7", "七英镑"},
      {"50%", "百分之五十"},
      {"12.5%", "百分之十二点五"},
      {"3/4", "四分之三"},
      {"3.14", "三点一四"},
      {"10.00", "十"},
      {"007", "七"},
      {"我有5个苹果。", "我有五个苹果。"},
      {"没有数字", "没有数字"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(M::normalize(text), expected) << text;
}

TEST(MandarinNumberNormalizerTest, IntegersReadByGroups) {
  const std::vector<std::pair<std::int64_t, std::string>> cases{
      {0, "零"},
      {10, "十"},
      {105, "一百零五"},
      {110, "一百一十"},
      {1010, "一千零一十"},
      {1001, "一千零一"},
      {2024, "二千零二十四"},
      {100000, "十万"},
      {100015, "十万零一十五"},
      {100010000, "一亿零一万"},
      {12345678, "一千二百三十四万五千六百七十八"},
      {-12, "负十二"},
      {10000000000000000, "一零零零零零零零零零零零零零零零零"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(M::readInteger(value), expected) << value;
  EXPECT_EQ(M::readGroup(10, false), "一十");
}

// Later stages read only Chinese characters: a number must not stay in digits.
TEST(MandarinNumberNormalizerTest, NumbersBeyondSixtyFourBitsOrInOtherDigitsAreStillRead) {
  EXPECT_EQ(M::normalize("12345678901234567890"), "一二三四五六七八九零一二三四五六七八九零");
  EXPECT_EQ(M::normalize("１２"), "十二");
  EXPECT_EQ(M::normalize("١٢"), "十二");
  // A 17-digit integer part of a decimal is read digit by digit.
  EXPECT_EQ(M::normalize("12345678901234567.5"), "一二三四五六七八九零一二三四五六七点五");
}

}  // namespace mandarin_number_normalizer_test
}  // namespace corvane
