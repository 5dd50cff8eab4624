#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "engine/tts/kokoro/kokoro_ane_synthesizer.h"
#include "platform/error/error.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace kokoro_ane_synthesizer_test {

using platform::ml::MLFeatureProvider;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;

std::shared_ptr<MLMultiArray> half(std::vector<std::int64_t> shape, double value) {
  return MLMultiArray::create(std::move(shape), MLMultiArrayDataType::float16, value);
}

// Seven scripted stages: the durations are steerable; the tail gives 600 samples a frame.
class KokoroAneSynthesizerTest : public ::testing::Test {
 protected:
  KokoroAneSynthesizerTest() {
    add(KokoroAneStage::albert, [](const MLFeatureProvider& input) {
      const auto T = input.featureValue("input_ids")->multiArrayValue()->shape()[1];
      return ScriptedOutputs{{"bert_dur", half({1, T, 768}, 0.5)}};
    });
    add(KokoroAneStage::postAlbert, [this](const MLFeatureProvider& input) {
      const auto T = input.featureValue("input_ids")->multiArrayValue()->shape()[1];
      auto duration = MLMultiArray::create({1, T}, MLMultiArrayDataType::float32);
      for (std::int64_t t = 0; t < T; ++t) {
        duration->setValue(t, durations_.empty()
                                  ? 2.0
                                  : durations_[static_cast<std::size_t>(t) % durations_.size()]);
      }
      return ScriptedOutputs{
          {"duration", duration}, {"d", half({1, T, 640}, 0.1)}, {"t_en", half({1, 512, T}, 0.2)}};
    });
    add(KokoroAneStage::alignment, [this](const MLFeatureProvider& input) {
      const auto pred = input.featureValue("pred_dur")->multiArrayValue();
      frames_ = 0;
      for (std::int64_t i = 0; i < pred->count(); ++i)
        frames_ += static_cast<std::int64_t>(pred->value(i));
      return ScriptedOutputs{{"en", half({1, 640, frames_}, 0.3)},
                             {"asr", half({1, 512, frames_}, 0.4)}};
    });
    add(KokoroAneStage::prosody, [this](const MLFeatureProvider&) {
      return ScriptedOutputs{{"F0", half({1, 2 * frames_}, 100)},
                             {"N", half({1, 2 * frames_}, 0.5)}};
    });
    add(KokoroAneStage::noise, [this](const MLFeatureProvider& input) {
      noiseF0Type_ = input.featureValue("F0_curve")->multiArrayValue()->dataType();
      return ScriptedOutputs{{"x_source_0", half({1, 22, frames_}, 0.1)},
                             {"x_source_1", half({1, 22, frames_}, 0.1)}};
    });
    add(KokoroAneStage::vocoder, [this](const MLFeatureProvider& input) {
      vocoderF0Type_ = input.featureValue("F0_curve")->multiArrayValue()->dataType();
      return ScriptedOutputs{{"x_pre", half({1, 22, 300 * frames_}, 0.25)}};
    });
    add(KokoroAneStage::tail, [this](const MLFeatureProvider&) {
      return ScriptedOutputs{
          {"audio", MLMultiArray::create({1, 600 * frames_}, MLMultiArrayDataType::float32, 0.5)}};
    });
  }

  void add(KokoroAneStage stage, std::function<ScriptedOutputs(const MLFeatureProvider&)> script) {
    const auto url = folder_ / std::string(KokoroAneStages::modelFileName(stage));
    scripts_[stage] = std::make_unique<ScriptedModel>(
        url, platform::ml::MLModelDescription{},
        [this, stage, script](const MLFeatureProvider& input, platform::ml::MLState*) {
          ran_.push_back(stage);
          return script(input);
        });
    loaded_[stage] = platform::ml::MLModel::load(url);
  }

  KokoroAneStageModels models() {
    return [this](KokoroAneStage stage) {
      const auto found = loaded_.find(stage);
      return found == loaded_.end() ? nullptr : found->second;
    };
  }

  KokoroAneSynthesisResult run(std::size_t styleS = 128, std::size_t styleTimbre = 128,
                               std::stop_token stop = {}) {
    const std::vector<std::int32_t> ids{0, 5, 6, 7, 0};
    return KokoroAneSynthesizer::synthesize(ids, std::vector<float>(styleS, 0.1F),
                                            std::vector<float>(styleTimbre, 0.2F), 1.0F, models(),
                                            stop);
  }

  std::string failureOf(std::size_t styleS = 128, std::size_t styleTimbre = 128) {
    try {
      run(styleS, styleTimbre);
    } catch (const KokoroAneError& error) {
      return error.what();
    }
    return "synthesized";
  }

  platform::testing::TemporaryFolder folder_;
  std::map<KokoroAneStage, std::unique_ptr<ScriptedModel>> scripts_;
  std::map<KokoroAneStage, std::shared_ptr<platform::ml::MLModel>> loaded_;
  std::vector<KokoroAneStage> ran_;
  std::vector<double> durations_;
  std::int64_t frames_ = 0;
  MLMultiArrayDataType noiseF0Type_ = MLMultiArrayDataType::int32;
  MLMultiArrayDataType vocoderF0Type_ = MLMultiArrayDataType::int32;
};

TEST_F(KokoroAneSynthesizerTest, SevenStagesTurnIdsIntoAudio) {
  const auto result = run();
  EXPECT_EQ(ran_.size(), 7u);
  EXPECT_EQ(result.acousticFrames, 10);
  EXPECT_EQ(result.samples.size(), 6000u);
  EXPECT_EQ(result.encoderTokens, 5);
  EXPECT_EQ(result.predictedDurations, std::vector<std::int32_t>(5, 2));
  EXPECT_EQ(noiseF0Type_, MLMultiArrayDataType::float32);
  EXPECT_EQ(vocoderF0Type_, MLMultiArrayDataType::float16);
  EXPECT_FALSE(result.usedFastVocoder);
}

TEST_F(KokoroAneSynthesizerTest, DurationsRoundWithinTheirBoundsAndTheCapHolds) {
  EXPECT_EQ(
      KokoroAneSynthesizer::durationsFromPrediction(std::vector<float>{0.4F, 1.5F, -3.0F, 2500.0F}),
      (std::vector<std::int32_t>{1, 2, 1, 2000}));
  durations_ = {400};  // five ids of 400 frames: exactly 2000
  EXPECT_EQ(run().acousticFrames, 2000);
  durations_ = {400, 400, 400, 400, 401};
  EXPECT_EQ(failureOf(),
            "KokoroAne PostAlbert produced T_a=2001 frames > MAX_FRAMES=2000. Chunk the input.");
  durations_ = {std::numeric_limits<double>::quiet_NaN()};
  EXPECT_EQ(
      failureOf(),
      "KokoroAne stage 'postAlbert' returned non-finite values in 'duration'. The CoreML runtime "
      "mis-executed the model on this OS (seen on iOS 27 betas, see Corvane issue #738).");
}

TEST_F(KokoroAneSynthesizerTest, BadStylesAndMissingStagesAreNamed) {
  EXPECT_EQ(failureOf(127), "KokoroAne voice pack is invalid: style_s must be length 128, got 127");
  EXPECT_EQ(failureOf(128, 129),
            "KokoroAne voice pack is invalid: style_timbre must be length 128, got 129");
  EXPECT_TRUE(ran_.empty());
  for (const auto stage :
       {KokoroAneStage::postAlbert, KokoroAneStage::alignment, KokoroAneStage::prosody,
        KokoroAneStage::noise, KokoroAneStage::vocoder, KokoroAneStage::tail}) {
    loaded_.erase(stage);
  }
  EXPECT_EQ(failureOf(),
            "KokoroAne model 'KokoroPostAlbert.mlmodelc' not loaded. Call initialize() first.");
  EXPECT_EQ(ran_, std::vector<KokoroAneStage>{KokoroAneStage::albert});
}

TEST_F(KokoroAneSynthesizerTest, AStopBetweenStagesCancelsTheCall) {
  std::stop_source source;
  source.request_stop();
  EXPECT_THROW(run(128, 128, source.get_token()), platform::CancellationError);
  EXPECT_TRUE(ran_.empty());
}

}  // namespace kokoro_ane_synthesizer_test
}  // namespace corvane
