#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/tts/frontend/mandarin_jieba_hmm.h"
#include "engine/tts/frontend/mandarin_pinyin_dict.h"

namespace corvane {
namespace mandarin_dictionary_test {

using Bytes = std::vector<std::uint8_t>;

void appendText(Bytes& bytes, const std::string& text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
}

void appendUnsigned(Bytes& bytes, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

Bytes singleRecord(std::uint32_t codePoint, const std::vector<std::string>& readings) {
  Bytes bytes;
  appendUnsigned(bytes, codePoint, 4);
  bytes.push_back(static_cast<std::uint8_t>(readings.size()));
  for (const auto& reading : readings) {
    bytes.push_back(static_cast<std::uint8_t>(reading.size()));
    appendText(bytes, reading);
  }
  return bytes;
}

Bytes phraseRecord(const std::string& word, const std::vector<std::string>& readings) {
  Bytes bytes;
  appendUnsigned(bytes, static_cast<std::uint32_t>(word.size()), 2);
  appendText(bytes, word);
  bytes.push_back(static_cast<std::uint8_t>(readings.size()));
  for (const auto& reading : readings) {
    bytes.push_back(static_cast<std::uint8_t>(reading.size()));
    appendText(bytes, reading);
  }
  return bytes;
}

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes bytes;
  for (const auto& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
  return bytes;
}

std::string truncationOf(const Bytes& bytes, bool phrases) {
  try {
    if (phrases) {
      MandarinPinyinDict::parsePhrases(bytes);
    } else {
      MandarinPinyinDict::parseSingles(bytes);
    }
  } catch (const MandarinPinyinDict::LoadError& error) {
    return error.what();
  }
  return "parsed";
}

TEST(MandarinPinyinDictTest, RecordsParseAndLaterOnesWin) {
  const auto singles = MandarinPinyinDict::parseSingles(
      joined({singleRecord(0x4E2D, {"zhōng", "zhòng"}), singleRecord(0x597D, {"hǎo"}),
              singleRecord(0x597D, {"hào", ""})}));
  EXPECT_EQ(singles.at(0x4E2D), (std::vector<std::string>{"zhōng", "zhòng"}));
  EXPECT_EQ(singles.at(0x597D), (std::vector<std::string>{"hào", ""}));
  const auto phrases = MandarinPinyinDict::parsePhrases(
      joined({phraseRecord("中国", {"zhōng", "guó"}), phraseRecord("", {}),
              phraseRecord("a\u0301bcd", {"x"}), phraseRecord("一二三四五六七", {"y"})}));
  EXPECT_TRUE(phrases.at("").empty());
  const MandarinPinyinDict dict(phrases, singles);
  EXPECT_EQ(dict.maxPhraseCharCount, 7);
  EXPECT_EQ(MandarinPinyinDict({}, {}).maxPhraseCharCount, 1);
  EXPECT_TRUE(MandarinPinyinDict::parseSingles({}).empty());
}

TEST(MandarinPinyinIndexTest, FindsWordsAndBoundsTheirLength) {
  const MandarinPinyinIndex index(MandarinPinyinDict(
      {{"中国", {"zhōng", "guó"}}, {"中华人民", {"a", "b", "c", "d"}}, {"\xE4\xB8", {"x"}}},
      {{0x4E2D, {"zhōng", "zhòng"}}}));
  ASSERT_NE(index.phrase("中国"), nullptr);
  EXPECT_EQ(*index.phrase("中国"), (std::vector<std::string>{"zhōng", "guó"}));
  EXPECT_EQ(index.phrase("中"), nullptr);
  ASSERT_NE(index.single(0x4E2D), nullptr);
  EXPECT_EQ(index.single(0x4E2D)->size(), 2U);
  EXPECT_EQ(index.single(0x56FD), nullptr);
  EXPECT_EQ(index.dict().phrases.size(), 3U);
  // The longest word of a first character, at least as long as any word that starts with a
  // broken one: such a word could start any text.
  const std::vector<std::pair<std::string, std::size_t>> cases{
      {"中华人民共和国", 12}, {"国", 2}, {"", 2}, {"\xE4\xB8", 2}, {"a", 2}};
  for (const auto& [text, longest] : cases) {
    EXPECT_EQ(index.longestPhraseBytes(text), longest) << text;
  }
  EXPECT_EQ(MandarinPinyinIndex(MandarinPinyinDict()).longestPhraseBytes("中"), 0U);
  const std::vector<std::pair<std::string, std::uint32_t>> firsts{
      {"中国", 0x4E2D}, {"", 0}, {"\xE4\xB8", 0xFFFD}, {"\xFF中", 0xFFFD}, {"a", 'a'}};
  for (const auto& [text, first] : firsts) EXPECT_EQ(mandarinFirstScalar(text), first) << text;
}

TEST(MandarinPinyinDictTest, EveryTruncationNamesItsField) {
  const Bytes two = singleRecord(0x4E2D, {"zhōng", "zhòng"});
  const Bytes oneReadingOfTwo(two.begin(), two.begin() + 5 + 1 + 6);
  Bytes badUtf8 = singleRecord(0x4E2D, {"ab"});
  badUtf8.back() = 0xFF;
  const Bytes phrase = phraseRecord("中国", {"zhōng"});
  const std::vector<std::tuple<Bytes, bool, std::string>> cases{
      {Bytes(two.begin(), two.begin() + 3), false, "singles"},
      {oneReadingOfTwo, false, "singles pinyin"},
      {Bytes(two.begin(), two.begin() + 8), false, "singles pinyin payload"},
      {badUtf8, false, "singles pinyin utf8"},
      {Bytes{1, 0}, true, "phrases"},
      {Bytes(phrase.begin(), phrase.begin() + 8), true, "phrases payload"},
      {Bytes{6, 0, 'a', 'b', 'c', 'd', 'e', 'f'}, true, "phrases payload"},
      {Bytes{1, 0, 0xFF, 0}, true, "phrases utf8"},
      {Bytes(phrase.begin(), phrase.end() - 1), true, "phrases pinyin payload"},
  };
  for (const auto& [bytes, phrases, field] : cases) {
    EXPECT_EQ(truncationOf(bytes, phrases), "Mandarin G2P dict " + field + " is truncated");
  }
}

Bytes floats(std::initializer_list<float> values) {
  Bytes bytes;
  for (const float value : values) appendUnsigned(bytes, std::bit_cast<std::uint32_t>(value), 4);
  return bytes;
}

Bytes emitRecord(std::uint32_t codePoint, std::initializer_list<float> scores) {
  return joined({[&] {
                   Bytes bytes;
                   appendUnsigned(bytes, codePoint, 4);
                   return bytes;
                 }(),
                 floats(scores)});
}

// Start favours begin; every transition is allowed at equal cost; 中 and 国 lean to begin and
// end, 好 to single.
MandarinJiebaHmmTables smallTables() {
  const Bytes start = floats({-1, -10, -10, -2});
  Bytes trans;
  for (int i = 0; i < 16; ++i) {
    const auto more = floats({-1});
    trans.insert(trans.end(), more.begin(), more.end());
  }
  const Bytes emit =
      joined({emitRecord(0x4E2D, {-1, -9, -9, -9}), emitRecord(0x56FD, {-9, -9, -1, -9}),
              emitRecord(0x597D, {-9, -9, -9, -1}), emitRecord(0x597D, {-9, -9, -9, -0.5F})});
  return MandarinJiebaHmmTables::parse(start, trans, emit);
}

TEST(MandarinJiebaHmmTest, CutsByTheMostProbableTags) {
  const MandarinJiebaHmm hmm(smallTables());
  EXPECT_EQ(hmm.cut("中国好"), (std::vector<std::string>{"中国", "好"}));
  EXPECT_EQ(hmm.cut(""), std::vector<std::string>{});
  EXPECT_EQ(hmm.cut("猫"), std::vector<std::string>{"猫"});
  EXPECT_EQ(hmm.tables().emit.at("好")[3], -0.5);
  // Unknown characters all score alike: start and the transitions decide, and the words still
  // cover the text.
  std::string joinedWords;
  for (const auto& word : hmm.cut("猫狗鱼鸟")) joinedWords += word;
  EXPECT_EQ(joinedWords, "猫狗鱼鸟");
  // Characters already split cut as the text does, a decomposed 国 one character still.
  const std::vector<std::string_view> split{"中", "国", "好"};
  EXPECT_EQ(hmm.cut(split), hmm.cut("中国好"));
  EXPECT_EQ(hmm.cut(std::span<const std::string_view>()), std::vector<std::string>{});
  const std::vector<std::string_view> marked{"中", "e\u0301", "好"};
  EXPECT_EQ(hmm.cut(marked), hmm.cut("中e\u0301好"));
}

TEST(MandarinJiebaHmmTest, TablesRoundTripAndBadFilesAreNamed) {
  const MandarinJiebaHmmTables tables = smallTables();
  const auto bytes = tables.serialize();
  const auto again = MandarinJiebaHmmTables::parse(bytes.start, bytes.trans, bytes.emit);
  EXPECT_EQ(again.start, tables.start);
  EXPECT_EQ(again.emit, tables.emit);
  const auto messageOf = [](const Bytes& start, const Bytes& trans, const Bytes& emit) {
    try {
      MandarinJiebaHmmTables::parse(start, trans, emit);
    } catch (const MandarinJiebaHmmTables::LoadError& error) {
      return std::string(error.what());
    }
    return std::string("parsed");
  };
  EXPECT_EQ(messageOf(Bytes(15), bytes.trans, bytes.emit),
            "Jieba HMM table start has size 15 bytes, expected 16");
  EXPECT_EQ(messageOf(Bytes(20), Bytes(60), Bytes(21)),
            "Jieba HMM table start has size 20 bytes, expected 16");
  EXPECT_EQ(messageOf(bytes.start, Bytes(60), bytes.emit),
            "Jieba HMM table trans has size 60 bytes, expected 64");
  EXPECT_EQ(messageOf(bytes.start, bytes.trans, Bytes(21)),
            "Jieba HMM table emit (size not a multiple of 20) is truncated");
  EXPECT_EQ(messageOf(bytes.start, bytes.trans, emitRecord(0xD800, {0, 0, 0, 0})),
            "Jieba HMM table emit codepoint U+D800 is truncated");
  EXPECT_EQ(messageOf(bytes.start, bytes.trans, emitRecord(0x110000, {0, 0, 0, 0})),
            "Jieba HMM table emit codepoint U+110000 is truncated");
  EXPECT_EQ(messageOf(bytes.start, bytes.trans, {}), "parsed");
}

}  // namespace mandarin_dictionary_test
}  // namespace corvane
