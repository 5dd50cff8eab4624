#include "engine/asr/vocabulary/vocabulary_boosting_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "engine/foundation/asr_result.h"
#include "platform/log/capture_sink.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace vocabulary_boosting_session_test {
namespace {

using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::inputArray;
using platform::ml::testing::multiArrayFeature;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;

// Letters as CTC pieces: "▁" is 0, a to z 1 to 26, the blank 27.
constexpr int blank = 27;
constexpr int frames = 188;
constexpr int samplesPerFrame = 1276;
constexpr double frameDuration = 240000.0 / frames / 16000;

// Models that read one piece per frame from the audio: the sample at a frame's start names it.
class LetterCtcModels {
 public:
  explicit LetterCtcModels(const std::filesystem::path& folder) {
    MLModelDescription mel;
    mel.inputDescriptions = {multiArrayFeature("audio", {1, CtcKeywordSpotter::maxModelSamples},
                                               MLMultiArrayDataType::float32),
                             multiArrayFeature("audio_length", {1}, MLMultiArrayDataType::int32)};
    mel_ = std::make_unique<ScriptedModel>(
        folder / "MelSpectrogram.mlmodelc", mel, [](const auto& input, auto*) {
          const MLMultiArray& audio = inputArray(input, "audio");
          auto features = MLMultiArray::create({1, 1, frames}, MLMultiArrayDataType::float32);
          for (int f = 0; f < frames; ++f) {
            features->setValue(f, audio.value(static_cast<std::int64_t>(f) * samplesPerFrame));
          }
          return ScriptedOutputs{{"melspectrogram_features", features}};
        });
    MLModelDescription encoder;
    encoder.inputDescriptions = {
        multiArrayFeature("melspectrogram_features", {1, 1, frames}, MLMultiArrayDataType::float32),
        multiArrayFeature("mel_length", {1}, MLMultiArrayDataType::int32),
        multiArrayFeature("input_1", {1, 1, 1, 1}, MLMultiArrayDataType::float16)};
    encoder_ = std::make_unique<ScriptedModel>(
        folder / "AudioEncoder.mlmodelc", encoder, [](const auto& input, auto*) {
          const MLMultiArray& features = inputArray(input, "melspectrogram_features");
          auto logits = MLMultiArray::create({1, frames, blank + 1}, MLMultiArrayDataType::float32);
          for (std::int64_t t = 0; t < frames; ++t) {
            const auto piece = std::lround(features.value(t));
            const std::int64_t index[] = {0, t, std::clamp<long>(piece, 0, blank)};
            logits->setValue(index, 9.0);
          }
          return ScriptedOutputs{{"ctc_head_raw_output", logits}};
        });
    models_.melSpectrogram = platform::ml::MLModel::load(folder / "MelSpectrogram.mlmodelc");
    models_.encoder = platform::ml::MLModel::load(folder / "AudioEncoder.mlmodelc");
    models_.vocabulary[0] = "▁";
    for (char c = 'a'; c <= 'z'; ++c) models_.vocabulary[c - 'a' + 1] = std::string(1, c);
    models_.folder = folder;
  }

  const CtcModels& models() const { return models_; }

 private:
  std::unique_ptr<ScriptedModel> mel_;
  std::unique_ptr<ScriptedModel> encoder_;
  CtcModels models_;
};

void writeLetterTokenizer(const std::filesystem::path& folder) {
  std::string vocab = R"("▁": 0)";
  for (char c = 'a'; c <= 'z'; ++c) {
    vocab += ", \"" + std::string(1, c) + "\": " + std::to_string(c - 'a' + 1);
  }
  std::ofstream(folder / "tokenizer.json")
      << R"({"model": {"type": "BPE", "vocab": {)" << vocab << R"(}, "merges": []}})";
}

// Blank audio whose frames from `firstFrame` on spell `text` one piece every other frame.
std::vector<float> audioSpelling(const std::string& text, int firstFrame) {
  std::vector<float> audio(CtcKeywordSpotter::maxModelSamples, static_cast<float>(blank));
  int frame = firstFrame;
  for (char c : "\x01" + text) {
    if (c == '\0') break;
    const float piece = c == '\x01' ? 0.0f : static_cast<float>(c - 'a' + 1);
    std::fill_n(audio.begin() + frame * samplesPerFrame, samplesPerFrame, piece);
    frame += 2;
  }
  return audio;
}

std::vector<TokenTiming> wordsAt(const std::vector<std::tuple<const char*, int, int>>& words) {
  std::vector<TokenTiming> timings;
  for (const auto& [token, first, last] : words) {
    timings.push_back({token, 0, first * frameDuration, last * frameDuration, 1.0f});
  }
  return timings;
}

class VocabularyBoostingSessionTest : public ::testing::Test {
 protected:
  platform::testing::TemporaryFolder folder_;
  platform::log::ScopedCaptureSink capture_;
};

TEST_F(VocabularyBoostingSessionTest, CorrectsATranscriptEndToEnd) {
  writeLetterTokenizer(folder_.path());
  const LetterCtcModels models(folder_.path());
  CustomVocabularyContext vocabulary;
  vocabulary.terms = {CustomVocabularyTerm("Kubernetes")};
  const auto session = VocabularyBoostingSession::make(
      vocabulary, models.models(), VocabularyBoostingSession::defaultRescorerConfig());
  EXPECT_TRUE(capture_.logged("Tokenized 1 vocabulary term(s) with the CTC tokenizer"));
  EXPECT_EQ(session.vocabulary().terms[0].ctcTokenIds()->size(), 11u);
  EXPECT_EQ(session.spotter().blankId(), blank);
  EXPECT_EQ(session.vocabSizeConfig().minSimilarity, 0.5f);

  const auto timings = wordsAt({{"▁I", 0, 5},
                                {"▁use", 5, 10},
                                {"▁cooper", 10, 21},
                                {"▁netties", 21, 33},
                                {"▁daily", 34, 40}});
  const auto output =
      session.rescore("I use cooper netties daily", timings, audioSpelling("kubernetes", 11));
  ASSERT_TRUE(output);
  EXPECT_EQ(output->text, "I use Kubernetes daily");
  EXPECT_TRUE(output->wasModified);
  EXPECT_EQ(output->detectedTerms, (std::vector<std::string>{"Kubernetes"}));
  EXPECT_TRUE(capture_.logged("Vocabulary rescoring applied 1 replacement(s)"));

  // Audio without the term: the weak detection is listed, the transcript stays as it is.
  const auto kept = session.rescore("I use cooper netties daily", timings,
                                    std::vector<float>(16000, static_cast<float>(blank)));
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->wasModified);
  EXPECT_EQ(kept->text, "I use cooper netties daily");
  EXPECT_FALSE(session.rescore("I use", {}, audioSpelling("kubernetes", 11)));
  EXPECT_FALSE(session.rescore("I use", timings, {}));
}

TEST_F(VocabularyBoostingSessionTest, TermsAreSpelledWithTheTokenizerOfTheModelsInUse) {
  // The models' own folder holds the tokenizer; the default folder of the variant has none.
  writeLetterTokenizer(folder_.path());
  const LetterCtcModels models(folder_.path());
  CustomVocabularyContext vocabulary;
  vocabulary.terms = {CustomVocabularyTerm("kafka")};
  const auto session = VocabularyBoostingSession::make(vocabulary, models.models(), std::nullopt);
  EXPECT_EQ(session.vocabulary().terms[0].ctcTokenIds(), (std::vector<int>{0, 11, 1, 6, 11, 1}));
  EXPECT_EQ(session.rescorer().config(), VocabularyRescorer::Config::fromEnvironment());
}

TEST_F(VocabularyBoostingSessionTest, MakeFailsWithoutATokenizer) {
  const LetterCtcModels models(folder_.path());
  CustomVocabularyContext vocabulary;
  vocabulary.terms = {CustomVocabularyTerm("kafka", {}, {}, {}, std::vector<int>{1, 2})};
  EXPECT_THROW(VocabularyBoostingSession::make(vocabulary, models.models(), std::nullopt),
               CtcTokenizerError);
  EXPECT_FALSE(capture_.logged("Tokenized 0 vocabulary term(s) with the CTC tokenizer"));
}

TEST_F(VocabularyBoostingSessionTest, SizeOfTheVocabularyPicksTheSimilarityFloor) {
  writeLetterTokenizer(folder_.path());
  const LetterCtcModels models(folder_.path());
  for (const auto& [count, similarity] :
       {std::pair{0, 0.5f}, {10, 0.5f}, {11, 0.55f}, {101, 0.6f}}) {
    CustomVocabularyContext vocabulary;
    for (int i = 0; i < count; ++i) {
      vocabulary.terms.emplace_back("term", std::nullopt, std::nullopt, std::nullopt,
                                    std::vector<int>{1});
    }
    const auto session = VocabularyBoostingSession::make(vocabulary, models.models(), std::nullopt);
    EXPECT_EQ(session.vocabSizeConfig().minSimilarity, similarity) << count;
    EXPECT_EQ(session.vocabSizeConfig().cbw, 4.5f);
  }
  EXPECT_TRUE(capture_.logged(
      "Vocabulary boosting configured with no usable terms; rescoring will be a no-op"));
}

}  // namespace
}  // namespace vocabulary_boosting_session_test
}  // namespace corvane
