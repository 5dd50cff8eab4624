#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

#include "engine/tts/supertonic3/supertonic3_error.h"
#include "engine/tts/supertonic3/supertonic3_model_store.h"
#include "engine/tts/supertonic3/supertonic3_synthesizer.h"
#include "engine/tts/supertonic3/supertonic3_unicode_processor.h"
#include "engine/tts/supertonic3/testing/supertonic3_scripted_models.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace supertonic3_synthesizer_test {

using testing::Supertonic3ScriptedModels;
using VE = Supertonic3VectorEstimator;

// Uniform values that cycle through a fixed list, so the noise is known.
Supertonic3UniformSource cyclingUniform(std::vector<double> values) {
  auto next = std::make_shared<std::size_t>(0);
  return [values = std::move(values), next] { return values[(*next)++ % values.size()]; };
}

class Supertonic3SynthesizerTest : public ::testing::Test {
 protected:
  Supertonic3Synthesizer synthesizer(VE option) {
    models_ = std::make_unique<Supertonic3ScriptedModels>(folder_.path(), option);
    store_ = std::make_shared<Supertonic3ModelStore>(folder_.path(),
                                                     platform::ml::MLComputeUnits::all, option);
    store_->loadIfNeeded();
    return Supertonic3Synthesizer(store_,
                                  std::make_shared<const Supertonic3UnicodeProcessor>(
                                      Supertonic3ScriptedModels::asciiIndexer()),
                                  cyclingUniform({0.5, 0.25, 0.9, 0.6}));
  }

  Supertonic3ErrorKind failureOf(const Supertonic3Synthesizer& synthesizer,
                                 const Supertonic3VoiceStyle& style, float speed = 1.0F) {
    try {
      synthesizer.synthesizeChunk("Hello.", "en", style, 2, speed);
    } catch (const Supertonic3Error& error) {
      lastMessage_ = error.what();
      return error.kind();
    }
    ADD_FAILURE() << "no error";
    return Supertonic3ErrorKind::emptyText;
  }

  platform::testing::TemporaryFolder folder_;
  std::unique_ptr<Supertonic3ScriptedModels> models_;
  std::shared_ptr<Supertonic3ModelStore> store_;
  std::string lastMessage_;
};

TEST_F(Supertonic3SynthesizerTest, ADurationBecomesALatentAndTheAudioIsTrimmedToIt) {
  const auto synth = synthesizer(VE::fp16Dynamic());
  models_->setDuration(2.0F);
  const auto audio =
      synth.synthesizeChunk("Hi there", "en", Supertonic3ScriptedModels::style(), 5, 1.0F);
  // 2 s at 44.1 kHz is 88,200 samples: 29 frames of 3072, cut back to the duration.
  EXPECT_EQ(audio.duration, 2.0F);
  EXPECT_EQ(audio.samples.size(), 88200u);
  const auto record = models_->record();
  EXPECT_EQ(record.currentSteps, (std::vector<float>{0, 1, 2, 3, 4}));
  EXPECT_EQ(record.totalSteps, (std::vector<float>(5, 5.0F)));
  EXPECT_EQ(record.estimatorLatentShapes.front(), (std::vector<std::int64_t>{1, 144, 29}));
  EXPECT_EQ(record.vocoderLatentShape, (std::vector<std::int64_t>{1, 144, 29}));
  // Each step added one to the first step's input.
  EXPECT_FLOAT_EQ(record.vocoderLatent[7], record.firstEstimatorLatent[7] + 5.0F);
}

TEST_F(Supertonic3SynthesizerTest, SpeedScalesDurationsWithinTheirFloor) {
  const auto synth = synthesizer(VE::fp16Dynamic());
  struct SpeedCase {
    float predicted;
    float speed;
    float expected;
  };
  const SpeedCase cases[] = {{2.0F, 2.0F, 1.0F},
                             {1.0F, 0.0F, 20.0F},
                             {1.0F, -3.0F, 20.0F},
                             {0.01F, 1.0F, 0.05F},
                             {1.0F, std::numeric_limits<float>::infinity(), 0.05F}};
  for (const SpeedCase& c : cases) {
    models_->setDuration(c.predicted);
    EXPECT_FLOAT_EQ(
        synth.synthesizeChunk("a", "en", Supertonic3ScriptedModels::style(), 0, c.speed).duration,
        c.expected)
        << c.predicted << " at " << c.speed;
  }
}

TEST_F(Supertonic3SynthesizerTest, ZeroStepsSendTheMaskedNoiseStraightToTheVocoder) {
  const auto synth = synthesizer(VE::fp16Dynamic());
  models_->setDuration(1.0F);
  synth.synthesizeChunk("a", "en", Supertonic3ScriptedModels::style(), 0, 1.0F);
  const auto record = models_->record();
  EXPECT_TRUE(record.currentSteps.empty());
  ASSERT_EQ(record.vocoderLatent.size(), 144u * 15u);
  // u1 = 0.5, u2 = 0.25 gives cos(pi/2) * ...: nearly zero; u1 = 0.9, u2 = 0.6 gives
  // cos(1.2 pi) * sqrt(-2 ln 0.9).
  EXPECT_NEAR(record.vocoderLatent[0], 0.0F, 1e-5F);
  EXPECT_NEAR(record.vocoderLatent[1], std::cos(6.283185 * 0.6) * std::sqrt(-2 * std::log(0.9)),
              1e-5);
}

TEST_F(Supertonic3SynthesizerTest, ABucketedEstimatorSeesItsBucketAndTheVocoderTheLatent) {
  const auto synth = synthesizer(VE::aneBucketed(Supertonic3Quantization::int8));
  models_->setDuration(2.0F);
  synth.synthesizeChunk("a", "en", Supertonic3ScriptedModels::style(), 1, 1.0F);
  const auto record = models_->record();
  EXPECT_EQ(record.estimatorLatentShapes.front(), (std::vector<std::int64_t>{1, 144, 128}));
  ASSERT_EQ(record.estimatorMask.size(), 128u);
  EXPECT_EQ(std::accumulate(record.estimatorMask.begin(), record.estimatorMask.end(), 0.0F), 29.0F);
  for (std::size_t channel = 0; channel < 144; ++channel) {
    for (std::size_t t = 29; t < 128; ++t) {
      ASSERT_EQ(record.firstEstimatorLatent[channel * 128 + t], 0.0F) << channel << " " << t;
    }
  }
  EXPECT_EQ(record.vocoderLatentShape, (std::vector<std::int64_t>{1, 144, 29}));
  EXPECT_FLOAT_EQ(record.vocoderLatent[29], record.firstEstimatorLatent[128] + 1.0F);
}

TEST_F(Supertonic3SynthesizerTest, AShortVocoderOutputIsKeptWhole) {
  const auto synth = synthesizer(VE::fp16Dynamic());
  models_->setDuration(1.0F);
  models_->setSamplesPerFrame(100);
  EXPECT_EQ(
      synth.synthesizeChunk("a", "en", Supertonic3ScriptedModels::style(), 0, 1.0F).samples.size(),
      1500u);
}

TEST_F(Supertonic3SynthesizerTest, FailuresNameTheirStage) {
  const auto synth = synthesizer(VE::fp16Dynamic());
  Supertonic3VoiceStyle shortStyle = Supertonic3ScriptedModels::style();
  shortStyle.ttlValues.pop_back();
  EXPECT_EQ(failureOf(synth, shortStyle), Supertonic3ErrorKind::invalidTensorShape);
  EXPECT_TRUE(lastMessage_.starts_with(
      "Supertonic3 tensor tensor shape mismatch: expected [1, 50, 256], got len=12799"))
      << lastMessage_;

  models_->setVocoderOutputName("audio");
  EXPECT_EQ(failureOf(synth, Supertonic3ScriptedModels::style()),
            Supertonic3ErrorKind::inferenceFailed);
  EXPECT_EQ(lastMessage_, "Supertonic3 vocoder inference failed: missing 'wav' output");

  store_->unload();
  EXPECT_EQ(failureOf(synth, Supertonic3ScriptedModels::style()),
            Supertonic3ErrorKind::notInitialized);
}

// A duration that is not a number, or one whose audio no count can hold, would reach the
// conversions to sample and frame counts.
TEST_F(Supertonic3SynthesizerTest, AnUnusableDurationIsAnInferenceFailure) {
  const auto synth = synthesizer(VE::fp16Dynamic());
  const std::pair<float, float> cases[] = {
      {std::numeric_limits<float>::quiet_NaN(), 1.0F},
      {std::numeric_limits<float>::infinity(), 1.0F},
      {1e30F, 1.0F},
      {1.0F, std::numeric_limits<float>::quiet_NaN()},
  };
  for (const auto& [duration, speed] : cases) {
    models_->setDuration(duration);
    EXPECT_EQ(failureOf(synth, Supertonic3ScriptedModels::style(), speed),
              Supertonic3ErrorKind::inferenceFailed);
    EXPECT_TRUE(lastMessage_.starts_with("Supertonic3 duration_predictor inference failed"))
        << lastMessage_;
  }
  EXPECT_EQ(models_->record().currentSteps.size(), 0u);
}

TEST(Supertonic3NoiseTest, LatentLengthsFollowTheDurationsAndMaskThePadding) {
  const std::vector<float> durations{1.0F, 2.0F};
  const auto latent = Supertonic3Synthesizer::sampleNoisyLatent(durations, 44100, 512, 6, 24,
                                                                cyclingUniform({0.3, 0.7}));
  EXPECT_EQ(latent.batch, 2);
  EXPECT_EQ(latent.channels, 144);
  EXPECT_EQ(latent.latentLength, 29);
  EXPECT_EQ(latent.noise.size(), 2u * 144u * 29u);
  // The first item covers 15 frames: its mask and noise end there.
  EXPECT_EQ(latent.latentMask[14], 1.0F);
  EXPECT_EQ(latent.latentMask[15], 0.0F);
  EXPECT_EQ(latent.latentMask[29 + 28], 1.0F);
  EXPECT_NE(latent.noise[14], 0.0F);
  EXPECT_EQ(latent.noise[15], 0.0F);
  EXPECT_EQ(latent.noise[29 * 143 + 28], 0.0F);
  EXPECT_NE(latent.noise[144 * 29 + 28], 0.0F);
}

TEST(Supertonic3NoiseTest, TheSystemSourceDrawsStandardNormalValues) {
  const std::vector<float> durations{100.0F};
  const auto latent = Supertonic3Synthesizer::sampleNoisyLatent(durations, 44100, 512, 6, 24,
                                                                supertonic3SystemUniform);
  const double n = static_cast<double>(latent.noise.size());
  const double mean = std::accumulate(latent.noise.begin(), latent.noise.end(), 0.0) / n;
  double variance = 0;
  for (const float value : latent.noise) variance += (value - mean) * (value - mean);
  variance /= n;
  EXPECT_NEAR(mean, 0.0, 0.02);
  EXPECT_NEAR(variance, 1.0, 0.03);
}

}  // namespace supertonic3_synthesizer_test
}  // namespace corvane
