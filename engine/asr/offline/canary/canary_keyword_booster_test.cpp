#include "engine/asr/offline/canary/canary_keyword_booster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ml/ml_model.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace canary_keyword_booster_test {

using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::inputArray;
using platform::ml::testing::multiArrayFeature;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;
using Detection = CtcKeywordSpotter::KeywordDetection;

}  // namespace canary_keyword_booster_test

void PrintTo(const CanaryKeywordBooster::Result& result, std::ostream* out) {
  *out << '"' << result.text << "\" detected";
  for (const auto& term : result.detected) *out << " [" << term << ']';
  *out << " applied";
  for (const auto& term : result.applied) *out << " [" << term << ']';
}

namespace canary_keyword_booster_test {

// A scripted CTC model pair: one model frame per 1276 samples of a 15 s window, whose first
// sample names the token that frame says (pieces 0 "▁ku", 1 "ber", 2 "netes"; 3, the blank,
// anywhere else).
constexpr int boosterFrames = 188;
constexpr int boosterBlank = 3;

class ScriptedBoosterSpotter {
 public:
  explicit ScriptedBoosterSpotter(const std::filesystem::path& folder) {
    MLModelDescription mel;
    mel.inputDescriptions = {multiArrayFeature("audio", {1, 240000}, MLMultiArrayDataType::float32),
                             multiArrayFeature("audio_length", {1}, MLMultiArrayDataType::int32)};
    mel_ = std::make_unique<
        ScriptedModel>(folder / "MelSpectrogram.mlmodelc", mel, [](const auto& input, auto*) {
      const MLMultiArray& audio = inputArray(input, "audio");
      auto features = MLMultiArray::create({1, 1, boosterFrames}, MLMultiArrayDataType::float32);
      for (int f = 0; f < boosterFrames; ++f) {
        features->setValue(f, audio.value(static_cast<std::int64_t>(f) * 1276));
      }
      return ScriptedOutputs{
          {"melspectrogram_features", features},
          {"mel_length", MLMultiArray::create({1}, MLMultiArrayDataType::int32, boosterFrames)}};
    });
    MLModelDescription encoder;
    encoder.inputDescriptions = {multiArrayFeature("melspectrogram_features", {1, 1, boosterFrames},
                                                   MLMultiArrayDataType::float32),
                                 multiArrayFeature("mel_length", {1}, MLMultiArrayDataType::int32)};
    encoder_ = std::make_unique<ScriptedModel>(
        folder / "AudioEncoder.mlmodelc", encoder, [](const auto& input, auto*) {
          const MLMultiArray& features = inputArray(input, "melspectrogram_features");
          auto scores = MLMultiArray::create({1, boosterFrames, boosterBlank + 1},
                                             MLMultiArrayDataType::float32);
          for (std::int64_t t = 0; t < boosterFrames; ++t) {
            const long token = std::lround(features.value(t));
            const std::int64_t index[] = {
                0, t, token >= 0 && token < boosterBlank ? token : boosterBlank};
            scores->setValue(index, 8.0);
          }
          return ScriptedOutputs{{"ctc_head_raw_output", scores}};
        });
    models_.melSpectrogram = platform::ml::MLModel::load(folder / "MelSpectrogram.mlmodelc");
    models_.encoder = platform::ml::MLModel::load(folder / "AudioEncoder.mlmodelc");
    models_.vocabulary = {{0, "\xE2\x96\x81ku"}, {1, "ber"}, {2, "netes"}};
  }

  CtcKeywordSpotter spotter() const { return CtcKeywordSpotter(models_, boosterBlank); }

 private:
  std::unique_ptr<ScriptedModel> mel_;
  std::unique_ptr<ScriptedModel> encoder_;
  CtcModels models_;
};

// A tokenizer that spells "kubernetes" in the three pieces.
CtcTokenizer boosterTokenizer() {
  return CtcTokenizer(std::make_shared<const BpeTokenizer>(
      std::unordered_map<std::string, int>{{"\xE2\x96\x81ku", 0}, {"ber", 1}, {"netes", 2}},
      std::vector<BpeTokenizer::Merge>{{"\xE2\x96\x81", "k"},
                                       {"\xE2\x96\x81k", "u"},
                                       {"b", "e"},
                                       {"be", "r"},
                                       {"n", "e"},
                                       {"ne", "t"},
                                       {"net", "e"},
                                       {"nete", "s"}},
      std::unordered_map<std::string, int>{}));
}

class CanaryKeywordBoosterTest : public ::testing::Test {
 protected:
  CanaryKeywordBooster booster(float minSimilarity = 0.5f, bool insertOnMiss = true) const {
    return CanaryKeywordBooster(spotter_.spotter(), boosterTokenizer(), -5.0f, minSimilarity, 0.97f,
                                insertOnMiss, -5.0f);
  }

  static Detection detection(const std::string& term, float score, double startTime) {
    Detection found{CustomVocabularyTerm(term)};
    found.score = score;
    found.startTime = startTime;
    return found;
  }

  platform::testing::TemporaryFolder folder_;
  ScriptedBoosterSpotter spotter_{folder_.path()};
};

TEST_F(CanaryKeywordBoosterTest, EditsTheTranscriptForEachDetectedTerm) {
  // 160000 samples: 10 s of audio.
  struct Case {
    const char* name;
    std::string text;
    std::vector<Detection> detections;
    CanaryKeywordBooster::Result result;
  };
  const Case cases[] = {
      {"below the score: untouched, spacing included",
       "  use  kubernetis ",
       {detection("Kubernetes", -9.0f, 1.0)},
       {"  use  kubernetis ", {}, {}}},
      {"already there, even inside a word",
       "a  concatenate b",
       {detection("cat", -1.0f, 1.0)},
       {"a concatenate b", {"cat"}, {}}},
      {"the most similar window is replaced",
       "I use kubernetis daily",
       {detection("Kubernetes", -1.0f, 1.0)},
       {"I use Kubernetes daily", {"kubernetes"}, {"Kubernetes"}}},
      {"exactly the least similarity replaces",
       "say abcdx now",
       {detection("abcde", -1.0f, 1.0)},
       {"say abcde now", {"abcde"}, {"abcde"}}},
      {"a window that already says the term is left as it is",
       "we run kuber-netes here",
       {detection("Kubernetes", -1.0f, 1.0)},
       {"we run kuber-netes here", {"kubernetes"}, {}}},
      {"no close window: inserted at its time, at the start",
       "one two three four",
       {detection("Zed", -1.0f, 0.0)},
       {"Zed one two three four", {"zed"}, {"Zed"}}},
      {"no close window: appended at or after the end",
       "one two three four",
       {detection("Zed", -1.0f, 12.0)},
       {"one two three four Zed", {"zed"}, {"Zed"}}},
      {"equal scores: the first detection's time wins",
       "one two three four",
       {detection("Zed", -1.0f, 10.0), detection("zed", -1.0f, 0.0)},
       {"one two three four Zed", {"zed"}, {"Zed"}}},
      {"more words than the transcript: only inserted",
       "hello",
       {detection("New York City", -1.0f, 0.0)},
       {"New York City hello", {"new york city"}, {"New York City"}}},
      {"longer terms first, whatever their scores",
       "I love new yorkshira",
       {detection("Yorkshire", -1.0f, 1.0), detection("New Yorkshire", -2.0f, 1.0)},
       {"I love New Yorkshire", {"new yorkshire", "yorkshire"}, {"New Yorkshire"}}},
      {"an empty transcript gets nothing", "", {detection("Zed", -1.0f, 1.0)}, {"", {"zed"}, {}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(booster(0.8f).applyDetections(c.text, 160000, c.detections), c.result) << c.name;
  }
}

TEST_F(CanaryKeywordBoosterTest, WithoutInsertionADistantTermLeavesTheWords) {
  EXPECT_EQ(booster(0.8f, false)
                .applyDetections("one  two", 160000,
                                 std::vector<Detection>{detection("Zed", -1.0f, 0.0)}),
            (CanaryKeywordBooster::Result{"one two", {"zed"}, {}}));
}

TEST_F(CanaryKeywordBoosterTest, SpotsTheTermInTheAudioAndWritesItIn) {
  std::vector<float> audio(240000, static_cast<float>(boosterBlank));
  const std::map<int, int> spoken{{60, 0}, {61, 0}, {62, 1}, {63, 2}, {64, 2}};
  for (const auto& [frame, token] : spoken) {
    std::fill_n(audio.begin() + frame * 1276, 1276, static_cast<float>(token));
  }
  CustomVocabularyContext vocabulary;
  vocabulary.terms = {CustomVocabularyTerm("Kubernetes"), CustomVocabularyTerm("Zebra")};
  const CanaryKeywordBooster::Result result =
      booster().apply("I use kubernetis daily", audio, vocabulary);
  EXPECT_EQ(result, (CanaryKeywordBooster::Result{
                        "I use Kubernetes daily", {"kubernetes"}, {"Kubernetes"}}));
}

TEST_F(CanaryKeywordBoosterTest, TermsWithoutCtcIdsAreSpelledWithTheTokenizer) {
  CustomVocabularyContext vocabulary;
  vocabulary.alpha = 2.5f;
  vocabulary.terms = {CustomVocabularyTerm("Kubernetes", 3.0f, std::vector<std::string>{"k8s"},
                                           std::vector<int>{5}, std::vector<int>{}, 0.4f),
                      CustomVocabularyTerm("Other", std::nullopt, std::nullopt, std::nullopt,
                                           std::vector<int>{7}, 0.5f)};
  const CustomVocabularyContext prepared = booster().prepareVocabulary(vocabulary);
  EXPECT_EQ(prepared.terms[0],
            CustomVocabularyTerm("Kubernetes", 3.0f, std::vector<std::string>{"k8s"},
                                 std::vector<int>{5}, std::vector<int>{0, 1, 2}));
  EXPECT_EQ(prepared.terms[1], vocabulary.terms[1]);
  EXPECT_EQ(prepared.alpha, 2.5f);
}

TEST(CanaryKeywordBoosterNormalizingTest, DropsPunctuationAndKeepsSymbols) {
  EXPECT_EQ(
      CanaryKeywordBooster::normalizeForMatch("Ku-Ber\xE2\x80\x99s \"NETES\"! $5 \xE2\x82\xAC"),
      "kubers netes $5 \xE2\x82\xAC");
}

}  // namespace canary_keyword_booster_test
}  // namespace corvane
