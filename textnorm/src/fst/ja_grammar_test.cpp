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

// Ordinary text of news, addresses, timetables and prices, each sentence with the whole reading a
// Japanese speaker gives it (the numbers in kanji, as the grammar writes them).
TEST(JapaneseGrammar, ReadsOrdinaryText) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"電車は8:15に3番線から出発します。", "電車は八時十五分に三番線から出発します。"},
      {"会議は2024年3月4日の10:30からです。", "会議は二千二十四年三月四日の十時三十分からです。"},
      {"予約は03-1234-5678までお電話ください。",
       "予約は零三、一二三四、五六七八までお電話ください。"},
      {"博物館は10:00-18:00に開館しています。", "博物館は十時から十八時に開館しています。"},
      {"3〜5歳の子どもは無料です。", "三から五歳の子どもは無料です。"},
      {"チケットは¥1,500です。", "チケットは千五百円です。"},
      {"家賃は¥85,000です。", "家賃は八万五千円です。"},
      {"明日の最高気温は30℃です。", "明日の最高気温は三十度です。"},
      {"最低気温は-2℃でした。", "最低気温はマイナス二度でした。"},
      {"じゃがいもを2.5kg買いました。", "じゃがいもを二点五キログラム買いました。"},
      {"マラソンは42km走ります。", "マラソンは四十二キロメートル走ります。"},
      {"物価は3.5%上がりました。", "物価は三点五パーセント上がりました。"},
      {"人口は1,234,567人です。", "人口は百二十三万四千五百六十七人です。"},
      {"第3章を読んでください。", "第三章を読んでください。"},
      {"会場まで5-10分かかります。", "会場まで五から十分かかります。"},
      {"1914-1918年に戦争がありました。", "千九百十四から千九百十八年に戦争がありました。"},
      {"割合は3/4です。", "割合は四分の三です。"},
      {"終電は23:45です。", "終電は二十三時四十五分です。"},
      {"水を500mL飲みます。", "水を五百ミリリットル飲みます。"},
      {"10-20%の割引があります。", "十から二十パーセントの割引があります。"},
      {"身長は170cmです。", "身長は百七十センチメートルです。"},
      {"1日に2Lの水を飲みます。", "一日に二リットルの水を飲みます。"},
      {"価格は$5です。", "価格は五ドルです。"},
      {"2020年に東京で大会が開かれました。", "二千二十年に東京で大会が開かれました。"},
      {"会員は100万人を超えました。", "会員は百万人を超えました。"},
      {"携帯は090-1234-5678です。", "携帯は零九零、一二三四、五六七八です。"},
      {"1.5倍になりました。", "一点五倍になりました。"},
      {"9:00-17:00営業", "九時から十七時営業"},
      {"体重は60kgです。", "体重は六十キログラムです。"},
      {"2.5-3.5kgの魚", "二点五から三点五キログラムの魚"},
      {"営業時間は9:00-21:00です。", "営業時間は九時から二十一時です。"},
      {"〒100-0001 東京都千代田区千代田1-1-1",
       "郵便番号一零零の零零零一 東京都千代田区千代田一の一の一"},
      {"住所は丸の内2-15-8です。", "住所は丸の内二の十五の八です。"},
      {"101号室に泊まった。", "百一号室に泊まった。"},
      {"第IV章を読んでください。", "第四章を読んでください。"},
      {"エリザベスII世が即位した。", "エリザベス二世が即位した。"},
      {"ファイナルファンタジーVIIが発売された。", "ファイナルファンタジーセブンが発売された。"},
      {"ドラゴンクエストXIをプレイした。", "ドラゴンクエストイレブンをプレイした。"},
      {"ロッキー・IVを見た。", "ロッキー・フォーを見た。"},
      {"II型糖尿病の患者。", "二型糖尿病の患者。"},
      {"がんはⅢ期だった。", "がんは三期だった。"},
      {"ジェネレーションXの世代。", "ジェネレーションXの世代。"},
      {"制限速度は60km/hです。", "制限速度は時速六十キロメートルです。"},
      {"最高時速300km/hで走る。", "最高時速三百キロメートルで走る。"},
      {"時速50-60km/hで走行。", "時速五十から六十キロメートルで走行。"},
      {"風速10m/sの風。", "風速十メートル毎秒の風。"},
      {"面積は25㎡です。", "面積は二十五平方メートルです。"},
      {"部屋は30m²です。", "部屋は三十平方メートルです。"},
      {"価格はCHF 20です。", "価格は二十スイスフランです。"},
      {"USD 15で買った。", "十五ドルで買った。"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(spoken(text), expected) << text;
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
  static constexpr const char* kPieces[] = {"私", "は", "5",  "0",  "2020", "3.14",        "1,234",
                                            "第", "個", "年", "月", "日",   "%",           "/",
                                            "-",  ":",  "¥",  "。", "、",   " ",           "Äpfel",
                                            "😀",  ".",  "km", "℃",  "〜",   "03-1234-5678"};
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
