// The Mandarin front end on assets made at build time from Unihan and jieba's own tables, with a
// tiny polyphone model run by ONNX Runtime (tools/engine/tts/make_mandarin_test_assets.py).
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/tts/frontend/mandarin_g2p.h"
#include "engine/tts/frontend/mandarin_g2pw_model.h"
#include "engine/tts/frontend/mandarin_jieba_hmm.h"
#include "engine/tts/frontend/mandarin_pinyin_normalizer.h"
#include "engine/tts/frontend/mandarin_zhuyin_reading.h"
#include "platform/ml/ml_model.h"
#include "platform/text/characters.h"

namespace corvane {
namespace mandarin_real_assets_test {

namespace fs = std::filesystem;

const fs::path kAssets = CORVANE_MANDARIN_TEST_ASSETS;

std::vector<std::pair<std::string, std::string>> tabSeparatedLines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::pair<std::string, std::string>> lines;
  for (std::string line; std::getline(in, line);) {
    const auto tab = line.find('\t');
    if (tab != std::string::npos) lines.emplace_back(line.substr(0, tab), line.substr(tab + 1));
  }
  return lines;
}

std::vector<std::string> charactersOf(const std::string& text) {
  std::vector<std::string> characters;
  for (const auto character : platform::text::graphemes(text)) characters.emplace_back(character);
  return characters;
}

std::shared_ptr<MandarinG2pwModel> polyphoneModel(const std::string& precision) {
  const fs::path folder = kAssets / precision;
  return std::make_shared<MandarinG2pwModel>(
      platform::ml::MLModel::load(folder / "g2pw.mlmodelc"),
      MandarinBertTokenizer::load(folder / "vocab.txt"),
      MandarinPolyphoneCatalog::load(folder / "POLYPHONIC_CHARS.txt"), 512);
}

MandarinG2P frontEnd(const std::string& precision) {
  const fs::path assets = kAssets / "assets";
  return MandarinG2P(
      MandarinPinyinDict::load(assets / "pinyin_single.bin", assets / "pinyin_phrases.bin"),
      MandarinJiebaHmm(MandarinJiebaHmmTables::load(assets)), polyphoneModel(precision));
}

// Random runs of characters that have all four emissions, cut by jieba's own HMM on the same
// float32 tables.
TEST(MandarinRealAssetsTest, HmmCutsRunsAsJiebaDoes) {
  const MandarinJiebaHmm hmm(MandarinJiebaHmmTables::load(kAssets / "assets"));
  const auto reference = tabSeparatedLines(kAssets / "jieba_cut.txt");
  ASSERT_FALSE(reference.empty());
  std::size_t differences = 0;
  for (const auto& [run, expected] : reference) {
    std::string words;
    for (const auto& word : hmm.cut(run)) words += (words.empty() ? "" : " ") + word;
    if (words != expected && ++differences <= 5) {
      ADD_FAILURE() << run << ": " << words << " instead of " << expected;
    }
  }
  EXPECT_EQ(differences, 0U) << "of " << reference.size() << " runs";
}

// Every label ICU's Latin-Bopomofo wrote for a Unihan reading is read back as that reading.
TEST(MandarinRealAssetsTest, EveryPolyphoneLabelReadsBackAsItsPinyin) {
  const auto pairs = tabSeparatedLines(kAssets / "polyphone_pinyin.txt");
  ASSERT_FALSE(pairs.empty());
  for (const auto& [label, pinyin] : pairs) {
    const auto syllable = syllableFromZhuyin(label);
    ASSERT_TRUE(syllable.has_value()) << label << " (" << pinyin << ")";
    const auto expected = MandarinPinyinNormalizer::parseToneMarked(pinyin);
    EXPECT_EQ(syllable->base, expected.base) << label << " (" << pinyin << ")";
    EXPECT_EQ(syllable->tone, expected.tone) << label << " (" << pinyin << ")";
  }
}

class MandarinPolyphoneModelTest : public testing::TestWithParam<std::string> {};

// The model answers the last Unihan reading of the character at the target: 行 is xíng in the
// dictionary but xìng here, 好 hào instead of hǎo.
TEST_P(MandarinPolyphoneModelTest, TheModelsChoiceReachesThePhonemes) {
  const auto model = polyphoneModel(GetParam());
  EXPECT_EQ(model->predict(charactersOf("我行好"), {1, 2}),
            (std::map<std::size_t, std::string>{{1, "ㄒㄧㄥˋ"}, {2, "ㄏㄠˋ"}}));
  const MandarinG2P g2p = frontEnd(GetParam());
  EXPECT_EQ(g2p.phonemize("好"), "ㄏㄠ4");
}

INSTANTIATE_TEST_SUITE_P(Precisions, MandarinPolyphoneModelTest,
                         testing::Values("float32", "float16"));

// Paragraphs through the whole pipeline: words from jieba's dictionary, the HMM for the rest,
// numbers read, every ideograph spoken.
TEST(MandarinRealAssetsTest, ParagraphsBecomePhonemeStrings) {
  const MandarinG2P g2p = frontEnd("float32");
  const std::vector<std::pair<std::string, std::string>> cases{
      {"你好", "ㄋㄧ2ㄏㄠ3"},
      {"我们", "我3ㄇㄣ5"},
      {"中国", "ㄓ中1ㄍ我2"},
      {"一共有365页", "ㄧ2ㄍ中4又4ㄙㄢ1ㄅㄞ3ㄌ又4ㄕ十2ㄨ3ㄝ4"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(g2p.phonemize(text), expected) << text;
  for (const std::string paragraph :
       {"今天天气很好，我们去公园散步吧。", "他在北京大学学习了三年的历史和文化。",
        "这本书一共有365页，价格是42.5元。", "春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。"}) {
    // Syllables end in one tone digit, so two digits in a row would be a number left unread.
    const std::string phonemes = g2p.phonemize(paragraph);
    EXPECT_FALSE(phonemes.empty()) << paragraph;
    for (std::size_t i = 1; i < phonemes.size(); ++i) {
      EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(phonemes[i - 1])) &&
                   std::isdigit(static_cast<unsigned char>(phonemes[i])))
          << paragraph << " -> " << phonemes;
    }
  }
}

}  // namespace mandarin_real_assets_test
}  // namespace corvane
