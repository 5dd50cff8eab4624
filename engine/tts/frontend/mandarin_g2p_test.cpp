#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/tts/frontend/mandarin_g2p.h"
#include "engine/tts/frontend/mandarin_g2pw_model.h"
#include "engine/tts/frontend/mandarin_zhuyin_reading.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"
#include "platform/text/characters.h"
#include "platform/text/utf8.h"

namespace corvane {
namespace mandarin_g2p_test {

using MandarinPinyinNormalizer::Syllable;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

std::uint32_t codePoint(const char* character) {
  return static_cast<std::uint32_t>(platform::text::utf32(character).front());
}

MandarinPinyinDict smallDict() {
  return MandarinPinyinDict({{"银行", {"yín", "háng"}},
                             {"很好", {"hěn", "hǎo"}},
                             {"世界", {"shì", "jiè"}},
                             {"小孩儿", {"xiǎo", "hái", "er"}}},
                            {{codePoint("你"), {"nǐ"}},
                             {codePoint("好"), {"hǎo", "hào"}},
                             {codePoint("行"), {"xíng", "háng"}},
                             {codePoint("叫"), {"jiào"}},
                             {codePoint("五"), {"wǔ"}},
                             {codePoint("嗯"), {"ng"}},
                             {codePoint("婴"), {"yīng"}},
                             {codePoint("幼"), {"yòu"}},
                             {codePoint("儿"), {"ér"}}});
}

std::vector<std::string> charactersOf(const std::string& text) {
  std::vector<std::string> characters;
  for (const auto character : platform::text::graphemes(text)) characters.emplace_back(character);
  return characters;
}

std::string failureOf(const MandarinG2P& g2p, const std::string& text) {
  try {
    return "no error: " + g2p.phonemize(text);
  } catch (const KokoroAneError& error) {
    return error.what();
  }
}

TEST(MandarinSegmentationTest, SourcesTakeTheirTurn) {
  const MandarinG2P g2p(smallDict(), MandarinCustomLexicon::parse("小明 xiao3 ming2\n"));
  using G = MandarinG2P;
  {
    const auto [segments, targets] = g2p.segment(charactersOf("银行"));
    EXPECT_EQ(segments, (std::vector<G::Segment>{G::PinyinSegment{{"yín", "háng"}, "银行", {}}}));
    EXPECT_TRUE(targets.empty());
  }
  {
    const auto [segments, targets] = g2p.segment(charactersOf("行"));
    EXPECT_EQ(segments, (std::vector<G::Segment>{G::PinyinSegment{{"xíng"}, "行", {}}}));
    EXPECT_EQ(targets, (std::vector<G::PolyphoneTarget>{{0, 0}}));
  }
  {
    const auto [segments, targets] = g2p.segment(charactersOf("AI很好"));
    EXPECT_EQ(segments, (std::vector<G::Segment>{G::LiteralSegment{"AI"},
                                                 G::PinyinSegment{{"hěn", "hǎo"}, "很好", {}}}));
  }
  {
    const auto [segments, targets] = g2p.segment(charactersOf("叫小明"));
    EXPECT_EQ(segments, (std::vector<G::Segment>{
                            G::PinyinSegment{{"jiào"}, "叫", {}},
                            G::SyllablesSegment{{Syllable{"xiao", 3}, Syllable{"ming", 2}}}}));
  }
  {
    // The target's position counts every character before it: punctuation, literals, phrases.
    const auto [segments, targets] = g2p.segment(charactersOf("a,银行行"));
    EXPECT_EQ(targets, (std::vector<G::PolyphoneTarget>{{3, 4}}));
    EXPECT_EQ(segments[1], G::Segment(G::PunctuationSegment{","}));
  }
  {
    const auto [segments, targets] = g2p.segment(charactersOf("あ"));
    EXPECT_EQ(segments, (std::vector<G::Segment>{G::LiteralSegment{"あ"}}));
  }
  EXPECT_TRUE(g2p.segment({}).first.empty());
}

TEST(MandarinG2PTest, TextsBecomeVocabularySymbols) {
  const MandarinG2P g2p(smallDict(), MandarinCustomLexicon::empty());
  const std::vector<std::pair<std::string, std::string>> cases{
      {"。", "."},
      {"abc", "abc"},
      {"你好", "ㄋㄧ2ㄏㄠ3"},
      {"你好，好世界", "ㄋㄧ2ㄏㄠ3,ㄏㄠ3ㄕ十4ㄐㄝ4"},
      {"小孩儿", "ㄒ要3ㄏㄞㄦ2"},
      {"你好5", "ㄋㄧ2ㄏㄠ2ㄨ3"},
      // A 儿 of its own colours the syllable before it unless the characters before it make a
      // word where it is a syllable, over however many words they come from.
      {"你好儿", "ㄋㄧ2ㄏㄠㄦ3"},
      {"你你婴幼儿", "ㄋㄧ2ㄋㄧ3应1又4ㄦ2"},
      {"你你婴幼你儿", "ㄋㄧ2ㄋㄧ3应1又4ㄋㄧㄦ3"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(g2p.phonemize(text), expected) << text;
  EXPECT_EQ(failureOf(g2p, " \n\t "), "KokoroAne input processing failed: (empty input)");
  EXPECT_EQ(failureOf(g2p, "嗯"),
            "KokoroAne input processing failed: Mandarin G2P produced no phonemes for input '嗯'");
}

TEST(MandarinG2PTest, PunctuationFoldsAndHanziAreFound) {
  EXPECT_EQ(MandarinG2P::normalizePunctuation("  你  好 "), "你 好");
  EXPECT_EQ(MandarinG2P::normalizePunctuation("「你」"), "“你”");
  EXPECT_EQ(MandarinG2P::normalizePunctuation("你\n\n好"), "你 好");
  for (const auto& [text, expected] :
       std::vector<std::pair<std::string, bool>>{{"abc", false},
                                                 {"", false},
                                                 {"〇", true},
                                                 {"ㄅ", false},
                                                 {"あ", false},
                                                 {"\U00020000", true}}) {
    EXPECT_EQ(MandarinG2P::containsHanzi(text), expected) << text;
  }
}

TEST(MandarinZhuyinTest, LabelsReadBackAsPinyin) {
  const std::vector<std::pair<std::string, std::optional<Syllable>>> cases{
      {"ㄏㄠˇ", Syllable{"hao", 3}}, {"ㄒㄧㄥˊ", Syllable{"xing", 2}},
      {"ㄉㄜ˙", Syllable{"de", 5}},  {"˙ㄉㄜ", Syllable{"de", 5}},
      {"ㄇㄚ", Syllable{"ma", 1}},   {"ㄓ", Syllable{"zhi", 1}},
      {"ㄐㄩˋ", Syllable{"ju", 4}},  {"ㄌㄩˇ", Syllable{"lv", 3}},
      {"ㄧㄡˇ", Syllable{"you", 3}}, {"ㄓㄨㄥ", Syllable{"zhong", 1}},
      {"ㄨㄥ", Syllable{"weng", 1}}, {"ㄅ", std::nullopt},
      {"abc", std::nullopt},         {"", std::nullopt},
  };
  for (const auto& [label, expected] : cases)
    EXPECT_EQ(syllableFromZhuyin(label), expected) << label;
}

// A scripted polyphone model that scores the catalogue's labels as a test says.
class MandarinG2pwTest : public ::testing::Test {
 protected:
  std::shared_ptr<MandarinG2pwModel> model(std::vector<float> scores,
                                           std::string output = "logits") {
    const auto url = folder_ / "g2pw.mlmodelc";
    // A script unregisters its url when it goes, so the old one goes first.
    scripted_.reset();
    platform::ml::MLModelDescription description;
    platform::ml::MLFeatureDescription logits;
    logits.name = output;
    description.outputDescriptions = {logits};
    scripted_ = std::make_unique<platform::ml::testing::ScriptedModel>(
        url, description,
        [this, scores, output](const platform::ml::MLFeatureProvider& input,
                               platform::ml::MLState*) {
          targetPositions_.push_back(
              input.featureValue("target_position")->multiArrayValue()->value(0));
          if (failing_) throw std::runtime_error("the model failed");
          auto array = MLMultiArray::create({1, static_cast<std::int64_t>(scores.size())},
                                            MLMultiArrayDataType::float32);
          for (std::size_t i = 0; i < scores.size(); ++i)
            array->setValue(static_cast<std::int64_t>(i), scores[i]);
          return platform::ml::testing::ScriptedOutputs{{output, array}};
        });
    std::ofstream(folder_ / "vocab.txt") << "[PAD]\n[UNK]\n[CLS]\n[SEP]\n你\n好\n行\n";
    std::ofstream(folder_ / "POLYPHONIC_CHARS.txt") << "好 ㄏㄠˇ\n好 ㄏㄠˋ\n行 ㄒㄧㄥˊ\n";
    return std::make_shared<MandarinG2pwModel>(
        platform::ml::MLModel::load(url), MandarinBertTokenizer::load(folder_ / "vocab.txt"),
        MandarinPolyphoneCatalog::load(folder_ / "POLYPHONIC_CHARS.txt"), 512);
  }

  platform::testing::TemporaryFolder folder_;
  std::unique_ptr<platform::ml::testing::ScriptedModel> scripted_;
  std::vector<double> targetPositions_;
  bool failing_ = false;
};

// The model's choice joins the syllable run: tone sandhi sees it, and it is spelt as every
// dictionary reading is.
TEST_F(MandarinG2pwTest, AChosenReadingJoinsTheSyllableRun) {
  // Labels sort as ㄏㄠˇ, ㄏㄠˋ, ㄒㄧㄥˊ.
  const MandarinG2P chooseThird(smallDict(), std::nullopt, model({0.9F, 0.1F, 0.0F}));
  EXPECT_EQ(chooseThird.phonemize("你好"), "ㄋㄧ2ㄏㄠ3");
  EXPECT_EQ(targetPositions_, std::vector<double>{2});
  const MandarinG2P chooseFourth(smallDict(), std::nullopt, model({0.1F, 0.9F, 0.0F}));
  EXPECT_EQ(chooseFourth.phonemize("你好"), "ㄋㄧ3ㄏㄠ4");
  const MandarinG2P chooseXing(smallDict(), std::nullopt, model({0.0F, 0.0F, 1.0F}));
  EXPECT_EQ(chooseXing.phonemize("行"), "ㄒ应2");
}

// Only characters inside the model's window are decided; the rest keep the dictionary's reading.
TEST_F(MandarinG2pwTest, CharactersBeyondTheWindowKeepTheirReading) {
  const MandarinG2P chooseFourth(smallDict(), std::nullopt, model({0.1F, 0.9F, 0.0F}));
  std::string text;
  for (int i = 0; i < 509; ++i) text += "你";
  const std::string phonemes = chooseFourth.phonemize(text + "好好");
  EXPECT_TRUE(phonemes.ends_with("ㄏㄠ4ㄏㄠ3")) << phonemes.substr(phonemes.size() - 20);
  EXPECT_EQ(targetPositions_, std::vector<double>{510});
}

TEST_F(MandarinG2pwTest, ModelFailuresKeepTheDictionaryReadings) {
  const MandarinG2P withModel(smallDict(), std::nullopt, model({0.1F, 0.9F, 0.0F}));
  failing_ = true;
  EXPECT_EQ(withModel.phonemize("你好"),
            MandarinG2P(smallDict(), MandarinCustomLexicon::empty()).phonemize("你好"));
  failing_ = false;
  const auto renamed = model({0.1F, 0.9F}, "scores");
  try {
    renamed->predict(charactersOf("好"), {0});
    FAIL() << "no error";
  } catch (const MandarinG2pwModel::InferenceError& error) {
    EXPECT_EQ(std::string(error.what()), "g2pW model output 'logits' is missing");
  }
}

TEST_F(MandarinG2pwTest, PredictSkipsWhatItCannotDecide) {
  const auto g2pw = model({0.5F, 0.5F, 2.0F});
  EXPECT_TRUE(g2pw->predict(charactersOf("你好"), {}).empty());
  EXPECT_TRUE(targetPositions_.empty());
  // 你 is not in the catalogue, -1 and 9 are outside the text; equal scores keep the first.
  const auto chosen = g2pw->predict(charactersOf("你好"), {0, -1, 9, 1});
  EXPECT_EQ(chosen, (std::map<std::size_t, std::string>{{1, "ㄏㄠˇ"}}));
  EXPECT_EQ(targetPositions_, std::vector<double>{2});
  // A character past the window keeps no choice.
  std::vector<std::string> many(600, "好");
  EXPECT_TRUE(g2pw->predict(many, {510}).empty());
  EXPECT_THROW(MandarinG2pwModel::makeInt32Array(std::vector<std::int32_t>{1, 2},
                                                 std::vector<std::int64_t>{1, 3}),
               MandarinG2pwModel::InferenceError);
}

}  // namespace mandarin_g2p_test
}  // namespace corvane
