#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/asr_error.h"
#include "engine/foundation/fsmn_vad_manager.h"
#include "engine/foundation/fsmn_vad_models.h"
#include "engine/foundation/fsmn_vad_segmenter.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureProvider;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLState;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;

constexpr float kSpeech = 0.1f;
constexpr float kNoise = 0.9f;

// Scores with frames [from, to) speech and the rest not.
std::vector<float> scoresWithSpeech(std::size_t frames, std::size_t from, std::size_t to) {
  std::vector<float> scores(frames, kNoise);
  for (std::size_t j = from; j < to && j < frames; ++j) scores[j] = kSpeech;
  return scores;
}

struct SegmenterCase {
  const char* name;
  std::vector<float> scores;
  std::vector<FsmnVadSegment> expected;
};

TEST(FsmnVadSegmenterTest, Table) {
  std::vector<float> fifteenOfTwenty;
  for (int block = 0; block < 10; ++block) {
    fifteenOfTwenty.insert(fifteenOfTwenty.end(), 15, kSpeech);
    fifteenOfTwenty.insert(fifteenOfTwenty.end(), 5, kNoise);
  }
  std::vector<float> scattered(400, kNoise);
  for (std::size_t j = 0; j < scattered.size(); j += 2) scattered[j] = kSpeech;
  const SegmenterCase cases[] = {
      {"no scores", {}, {}},
      {"never 15 of 20", scattered, {}},
      {"speech in frames 100 to 299", scoresWithSpeech(400, 100, 300), {{790, 3130}}},
      {"a score of exactly 0.2 is speech", std::vector<float>(30, 0.2f), {{0, 300}}},
      {"speech from frame 0 starts at 0", scoresWithSpeech(400, 0, 200), {{0, 2130}}},
      {"speech open at the end ends with the scores",
       scoresWithSpeech(300, 100, 300),
       {{790, 3000}}},
      {"more than 60 s is cut and reopened 35 frames back",
       scoresWithSpeech(6100, 0, 6100),
       {{0, 60000}, {59660, 61000}}},
      {"a count of exactly 15 keeps resetting the silence", fifteenOfTwenty, {{0, 2000}}},
  };
  for (const SegmenterCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fsmnSegmentsFromScores(c.scores), c.expected);
  }
}

MLFeatureDescription floatArray(std::string name, std::vector<std::int64_t> shape) {
  MLFeatureDescription description;
  description.name = std::move(name);
  description.multiArrayConstraint =
      platform::ml::MLMultiArrayConstraint{std::move(shape), MLMultiArrayDataType::float32, {}};
  return description;
}

struct Options {
  std::string featuresName = "features";
  std::string scoresName = "scores";
  std::optional<std::int64_t> frames;  // the preprocessor's frame count, n / 160 when absent
};

// Stand-in models: frame f of the preprocessor's features holds the sample at f × 160 (undoing
// the 32,768 scale) in its first value, and the scorer passes each frame's first value on as
// its score, so a signal spells out its own scores.
class FsmnVadTest : public ::testing::Test {
 protected:
  std::unique_ptr<FsmnVadManager> manager(Options options = {}) {
    // A script unregisters its url when it goes, so the old ones go first.
    scorer_.reset();
    preprocessor_.reset();
    const auto preprocessorUrl = folder_ / "FsmnVadPreprocessor.mlmodelc";
    const auto scorerUrl = folder_ / "FsmnVad.mlmodelc";
    std::filesystem::create_directories(preprocessorUrl);
    std::filesystem::create_directories(scorerUrl);
    MLModelDescription preprocessorDescription;
    preprocessorDescription.inputDescriptions = {floatArray("waveform", {1, -1})};
    preprocessorDescription.outputDescriptions = {floatArray(options.featuresName, {1, -1, 400})};
    preprocessor_ = std::make_unique<ScriptedModel>(
        preprocessorUrl, preprocessorDescription,
        [this, options](const MLFeatureProvider& input, MLState*) {
          const auto wave = input.featureValue("waveform")->multiArrayValue();
          windowSizes_.push_back(wave->count());
          windowStarts_.push_back(static_cast<float>(wave->value(0)) / 32768.0f);
          const std::int64_t frames = options.frames.value_or(wave->count() / 160);
          auto features = MLMultiArray::create({1, frames, 400}, MLMultiArrayDataType::float32);
          for (std::int64_t f = 0; f < frames && f * 160 < wave->count(); ++f) {
            features->setValue(f * 400, wave->value(f * 160) / 32768.0);
          }
          return ScriptedOutputs{{options.featuresName, features}};
        });
    MLModelDescription scorerDescription;
    scorerDescription.inputDescriptions = {floatArray("feats", {1, -1, 400})};
    scorerDescription.outputDescriptions = {floatArray(options.scoresName, {1, -1, 2})};
    scorer_ = std::make_unique<ScriptedModel>(
        scorerUrl, scorerDescription, [this, options](const MLFeatureProvider& input, MLState*) {
          const auto feats = input.featureValue("feats")->multiArrayValue();
          scorerLengths_.push_back(feats->shape()[1]);
          const std::int64_t frames = feats->shape()[1];
          auto scores = MLMultiArray::create({1, frames, 2}, MLMultiArrayDataType::float32);
          for (std::int64_t f = 0; f < frames; ++f) {
            scores->setValue(f * 2, feats->value(f * 400));
          }
          return ScriptedOutputs{{options.scoresName, scores}};
        });
    return std::make_unique<FsmnVadManager>(FsmnVadModels::load(folder_));
  }

  // A signal whose frame j scores scores[j].
  static std::vector<float> signalFor(const std::vector<float>& scores) {
    std::vector<float> samples(scores.size() * 160, 0.5f);
    for (std::size_t j = 0; j < scores.size(); ++j) samples[j * 160] = scores[j];
    return samples;
  }

  // Declared before the models, so their scripts go before the folder does.
  const platform::testing::TemporaryFolder temporary_;
  const std::filesystem::path folder_ = temporary_.path();
  std::unique_ptr<ScriptedModel> preprocessor_;
  std::unique_ptr<ScriptedModel> scorer_;
  std::vector<std::int64_t> windowSizes_;
  std::vector<float> windowStarts_;
  std::vector<std::int64_t> scorerLengths_;
};

TEST_F(FsmnVadTest, FindsSpeechInTheSignal) {
  const auto detector = manager();
  EXPECT_EQ(detector->process(signalFor(scoresWithSpeech(400, 100, 300))),
            (std::vector<FsmnVadSegment>{{790, 3130}}));
  EXPECT_EQ(scorerLengths_, std::vector<std::int64_t>{512});
  EXPECT_EQ(preprocessor_->loads()[0].computeUnits, platform::ml::MLComputeUnits::cpuOnly);
  EXPECT_EQ(scorer_->loads()[0].computeUnits, platform::ml::MLComputeUnits::cpuAndNeuralEngine);
}

TEST_F(FsmnVadTest, EmptySignalRunsNoModel) {
  const auto detector = manager();
  EXPECT_TRUE(detector->process(std::vector<float>{}).empty());
  EXPECT_TRUE(detector->scoreWindow({}).empty());
  EXPECT_EQ(preprocessor_->predictionCount(), 0);
}

TEST_F(FsmnVadTest, LongSignalsAreScoredInOverlappingWindows) {
  std::vector<float> expected(3750);
  for (std::size_t j = 0; j < expected.size(); ++j) {
    expected[j] = static_cast<float>(j % 97) / 100.0f;
  }
  const auto detector = manager();
  const std::vector<float> scores = detector->computeScores(signalFor(expected));

  // The second window starts two frames before the end of the first one's 3,052 frames.
  EXPECT_EQ(windowSizes_, (std::vector<std::int64_t>{488320, 600000 - 488000}));
  EXPECT_FLOAT_EQ(windowStarts_[1], expected[3050]);
  EXPECT_EQ(scorerLengths_, (std::vector<std::int64_t>{3072, 1024}));
  ASSERT_EQ(scores.size(), expected.size());
  for (std::size_t j = 0; j < scores.size(); ++j) {
    ASSERT_FLOAT_EQ(scores[j], expected[j]) << "frame " << j;
  }
}

TEST_F(FsmnVadTest, ModelFailuresAreReported) {
  struct FailureCase {
    const char* name;
    Options options;
    const char* description;
  };
  const FailureCase cases[] = {
      {"no features",
       {"feature_out", "scores", std::nullopt},
       "ASR processing failed: FSMN-VAD preprocessor produced no `features`"},
      {"no scores",
       {"features", "logits", std::nullopt},
       "ASR processing failed: FSMN-VAD scorer produced no `scores`"},
      {"more frames than the scorer takes",
       {"features", "scores", 3073},
       "ASR processing failed: FSMN-VAD preprocessor produced 3073 frames, more than the "
       "scorer's 3072"},
      {"too few frames to move on",
       {"features", "scores", 2},
       "ASR processing failed: FSMN-VAD preprocessor gave 2 frames for 488320 samples"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto detector = manager(c.options);
    try {
      detector->computeScores(std::vector<float>(600000, 0.5f));
      ADD_FAILURE() << "scored";
    } catch (const ASRError& error) {
      EXPECT_EQ(error.kind(), ASRErrorKind::processingFailed);
      EXPECT_STREQ(error.what(), c.description);
    }
  }
}

TEST_F(FsmnVadTest, MissingModelsAreNamed) {
  EXPECT_FALSE(FsmnVadModels::modelsExist(folder_));
  try {
    FsmnVadModels::load(folder_);
    ADD_FAILURE() << "loaded from an empty folder";
  } catch (const ASRError& error) {
    EXPECT_STREQ(error.what(),
                 "ASR processing failed: FSMN-VAD model not found: FsmnVadPreprocessor");
  }
  std::filesystem::create_directories(folder_ / "FsmnVadPreprocessor.mlmodelc");
  EXPECT_FALSE(FsmnVadModels::modelsExist(folder_));
  std::filesystem::create_directories(folder_ / "FsmnVad.mlmodelc");
  EXPECT_TRUE(FsmnVadModels::modelsExist(folder_));
}

}  // namespace
}  // namespace corvane
