#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "textnorm/src/fst/testing/icu_spellout.h"

namespace textnorm {
namespace zh_grammar_test {

using testing::decimalDigits;
using testing::grouped;

std::optional<std::string> spoken(const std::string& text) { return testing::spokenIn(text, "zh"); }

TEST(MandarinGrammar, ReadsNumbersInSentences) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"我有5个苹果。", "我有五个苹果。"},
      {"我有2个苹果", "我有两个苹果"},
      {"他12岁", "他十二岁"},
      {"共22本书", "共二十二本书"},
      {"第2个", "第二个"},
      {"第12名", "第十二名"},
      {"温度是-5度", "温度是负五度"},
      {"人口1,234,567人", "人口一百二十三万四千五百六十七人"},
      {"10", "十"},
      {"110", "一百一十"},
      {"1001", "一千零一"},
      {"10010", "一万零一十"},
      {"101000", "十万一千"},
      {"100001000", "一亿零一千"},
      {"1000000000000", "一万亿"},
      {"1234500000000", "一万二千三百四十五亿"},
      {"1000000000000001", "一千万亿零一"},
      {"100075500", "一亿零七万五千五百"},
      {"圆周率是3.14", "圆周率是三点一四"},
      {"0.5", "零点五"},
      {"增长了50%", "增长了百分之五十"},
      {"2.5％", "百分之二点五"},
      {"3/4的人", "四分之三的人"},
      {"1/2", "二分之一"},
      {"2020年3月4日", "二零二零年三月四日"},
      {"2020年", "二零二零年"},
      {"2020-03-04", "二零二零年三月四日"},
      {"2020/3/4", "二零二零年三月四日"},
      {"3月4日", "三月四日"},
      {"2月", "二月"},
      {"3:30", "三点三十分"},
      {"2:05", "两点零五分"},
      {"14:00", "十四点"},
      {"09:15:30", "九点十五分三十秒"},
      {"¥5", "五元"},
      {"￥2", "两元"},
      {"$3.5", "三点五美元"},
      {"€100", "一百欧元"},
      {"5元", "五元"},
      {"2块钱", "两块钱"},
      {"编号007", "编号零零七"},
      {"12345678901234567890", "一二三四五六七八九零一二三四五六七八九零"},
      {"1,2,3", "一,二,三"},
      {"3-5天", "三到五天"},
      {"3～5个", "三到五个"},
      {"3~5", "三到五"},
      {"3到5", "三到五"},
      {"2-3个人", "两到三个人"},
      {"1.5-2", "一点五到二"},
      {"3-5%", "百分之三到百分之五"},
      {"电话138-1234-5678。", "电话一三八，一二三四，五六七八。"},
      {"010-12345678", "零一零，一二三四五六七八"},
      {"1-2-3", "一，二，三"},
      {"１３８-１２３４-５６７８", "一三八，一二三四，五六七八"},
      {"100-200个", "一百到二百个"},
      {"3%～5%", "百分之三到百分之五"},
      {"我有５个苹果。", "我有五个苹果。"},
      {"２０２０年３月４日", "二零二零年三月四日"},
      {"１２３４５", "一万二千三百四十五"},
      {"共１，２", "共一，二"},
      {"０.５", "零点五"},
      {"没有数字。", "没有数字。"},
      {"我有 5 个", "我有 五 个"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(spoken(text), expected) << text;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// ICU writes 〇 where the grammars write 零 (the README's choice), and after 亿 it leaves out the
// 零 before a count of 万 that skips digits ("十亿七百五十五万", "一亿十三万"), where the grammars
// read it as they do after 万 ("十亿零七百五十五万", "一亿零一十三万"); below 10^12 the two agree
// on everything else.
std::string withReadmeChoices(const std::string& text) {
  return replaced(replaced(replaced(text, "〇", "零"), "亿零", "亿"), "亿一十", "亿十");
}

// Ordinary text of news, addresses, timetables and prices, each sentence with the whole reading a
// Mandarin speaker gives it.
TEST(MandarinGrammar, ReadsOrdinaryText) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"列车8:15从3号站台出发。", "列车八点十五分从三号站台出发。"},
      {"会议在2024年3月4日10:30举行。", "会议在二零二四年三月四日十点三十分举行。"},
      {"预订请拨打010-12345678。", "预订请拨打零一零，一二三四五六七八。"},
      {"我的手机号是138-1234-5678。", "我的手机号是一三八，一二三四，五六七八。"},
      {"请拨打13812345678联系我。", "请拨打一三八一二三四五六七八联系我。"},
      {"博物馆开放时间为10:00-18:00。", "博物馆开放时间为十点到十八点。"},
      {"3-5岁儿童免费。", "三到五岁儿童免费。"},
      {"门票价格为¥150。", "门票价格为一百五十元。"},
      {"房租是¥5,000。", "房租是五千元。"},
      {"明天最高气温30℃。", "明天最高气温三十摄氏度。"},
      {"最低气温-2℃。", "最低气温负二摄氏度。"},
      {"我买了2.5kg土豆。", "我买了二点五千克土豆。"},
      {"物价上涨了3.5%。", "物价上涨了百分之三点五。"},
      {"人口为1,234,567人。", "人口为一百二十三万四千五百六十七人。"},
      {"请读第3章。", "请读第三章。"},
      {"步行需要5-10分钟。", "步行需要五到十分钟。"},
      {"比例是3/4。", "比例是四分之三。"},
      {"末班车是23:45。", "末班车是二十三点四十五分。"},
      {"身高170cm。", "身高一百七十厘米。"},
      {"价格是$5。", "价格是五美元。"},
      {"2020年东京举办了大会。", "二零二零年东京举办了大会。"},
      {"会员超过100万人。", "会员超过一百万人。"},
      {"增长了1.5倍。", "增长了一点五倍。"},
      {"营业时间9:00-21:00。", "营业时间九点到二十一点。"},
      {"体重60kg。", "体重六十千克。"},
      {"我有2个苹果。", "我有两个苹果。"},
      {"他跑了5km。", "他跑了五公里。"},
      {"打了3折。", "打了三折。"},
      {"10-20%的折扣。", "百分之十到百分之二十的折扣。"},
      {"距离是3.5km。", "距离是三点五公里。"},
      {"今天是2024-05-01。", "今天是二零二四年五月一日。"},
      {"请阅读第IV章。", "请阅读第四章。"},
      {"伊丽莎白II世于1952年即位。", "伊丽莎白二世于一九五二年即位。"},
      {"Ⅱ型糖尿病患者需要控制饮食。", "二型糖尿病患者需要控制饮食。"},
      {"XXI世纪是信息时代。", "二十一世纪是信息时代。"},
      {"肿瘤已到Ⅲ期。", "肿瘤已到三期。"},
      {"V型领毛衣打折。", "V型领毛衣打折。"},
      {"地址是北京市朝阳区建国路88号。", "地址是北京市朝阳区建国路八十八号。"},
      {"邮编100022。", "邮编一零零零二二。"},
      {"邮政编码：200120", "邮政编码：二零零一二零"},
      {"请到1201室找我。", "请到一二零一室找我。"},
      {"他住在3号楼502房间。", "他住在三号楼五零二房间。"},
      {"这套房子是3室1厅。", "这套房子是三室一厅。"},
      {"每天跑3-5公里。", "每天跑三到五公里。"},
      {"这只狗重10～20kg。", "这只狗重十到二十千克。"},
      {"徒步5-8km。", "徒步五到八公里。"},
      {"只剩2km了。", "只剩两公里了。"},
      {"限速60km/h。", "限速六十公里每小时。"},
      {"车速50-60km/h。", "车速五十到六十公里每小时。"},
      {"风速10m/s。", "风速十米每秒。"},
      {"房间面积25㎡。", "房间面积二十五平方米。"},
      {"面积为120m²。", "面积为一百二十平方米。"},
      {"水箱容量2m³。", "水箱容量两立方米。"},
      {"门票CHF 20。", "门票二十瑞士法郎。"},
      {"价格为USD 15或JPY500。", "价格为十五美元或五百日元。"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(spoken(text), expected) << text;
}

TEST(MandarinGrammar, CardinalsAreReadAsIcuSpellsThem) {
  const testing::IcuSpellout icu("zh", "%spellout-cardinal");
  std::vector<std::int64_t> values;
  for (std::int64_t value = 0; value < 120; ++value) values.push_back(value);
  for (std::int64_t value = 120; value <= 10000; value += 7) values.push_back(value);
  std::mt19937_64 random(31);
  std::uniform_int_distribution<std::int64_t> below(0, 999'999'999'999);
  for (int i = 0; i < 300; ++i) values.push_back(below(random));
  // Zeros inside and between the groups of four.
  for (const std::int64_t value :
       {100'000'001LL, 100'010'000LL, 10'000'000'100LL, 900'000'090'000LL, 100'100'000'000LL}) {
    values.push_back(value);
  }
  for (const auto value : values) {
    const auto digits = decimalDigits(value);
    const auto words = withReadmeChoices(icu(value));
    // Eleven bare digits from 13 on are a mobile number, said digit by digit; grouped with
    // commas they stay a count.
    const bool mobileNumber = digits.size() == 11 && digits[0] == '1' && digits[1] >= '3';
    if (!mobileNumber) {
      EXPECT_EQ(withReadmeChoices(spoken("我数了" + digits + "。").value_or("(none)")),
                "我数了" + words + "。")
          << digits;
    }
    EXPECT_EQ(withReadmeChoices(spoken("约" + grouped(digits, ",")).value_or("(none)")),
              "约" + words)
        << digits;
  }
}

TEST(MandarinGrammar, NoDigitSurvivesAndPlainTextStays) {
  static constexpr const char* kPieces[] = {"我", "有", "5",  "0",  "2020",  "3.14", "1,234", "第",
                                            "个", "年", "月", "日", "%",     "/",    "-",     ":",
                                            "¥",  "。", "，", " ",  "Äpfel", "😀",    "."};
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
  for (int round = 0; round < 200; ++round) {
    std::string text;
    for (int i = 0; i < 12; ++i) text += kPieces[pick(random)];
    const auto result = spoken(text);
    ASSERT_TRUE(result) << text;
    EXPECT_EQ(result->find_first_of("0123456789"), std::string::npos) << text << " -> " << *result;
  }
  for (const char* plain : {"今天天气很好。", "你好，世界！", "mixed 中文 text"}) {
    EXPECT_EQ(spoken(plain), plain);
  }
}

}  // namespace zh_grammar_test
}  // namespace textnorm
