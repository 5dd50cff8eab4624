#include "engine/tts/inflect/inflect_synthesizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/models/model_names.h"
#include "engine/tts/frontend/tts_multi_array.h"
#include "engine/tts/inflect/inflect_constants.h"
#include "engine/tts/inflect/inflect_error.h"
#include "engine/tts/inflect/inflect_model_store.h"
#include "engine/tts/inflect/inflect_noise_source.h"
#include "engine/tts/inflect/testing/inflect_scripted_models.h"
#include "platform/ml/float16.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace inflect_synthesizer_test {

using platform::ml::MLComputeUnits;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::ScriptedOutputs;
using testing::InflectScriptedModels;

constexpr std::int64_t kChannels = 192;
constexpr std::int64_t kTokens = 512;
constexpr std::int64_t kUnbounded = std::numeric_limits<std::int64_t>::max();

// A log duration whose ceiling after exp is exactly `frames`.
float logFrames(double frames) { return static_cast<float>(std::log(frames) - 1e-4); }

std::vector<std::int32_t> ids(std::size_t count) {
  std::vector<std::int32_t> values(count);
  for (std::size_t i = 0; i < count; ++i) values[i] = static_cast<std::int32_t>(i % 170 + 1);
  return values;
}

std::shared_ptr<MLMultiArray> floats(std::vector<float> values) {
  const std::int64_t shape[] = {1, static_cast<std::int64_t>(values.size())};
  return TtsMultiArray::float32(values, shape);
}

class InflectSynthesizerTest : public ::testing::Test {
 protected:
  InflectSynthesizerTest() : models_(folder_.path(), InflectVariant::micro) {
    store_->loadIfNeeded();
  }

  std::vector<float> speak(std::span<const std::int32_t> tokens, std::uint64_t seed = 1,
                           float noiseScale = 0.0F, float speed = 1.0F) const {
    return synthesizer_.synthesize(tokens, seed, noiseScale, speed);
  }

  // The error of a synthesis that must fail.
  InflectError failure(std::span<const std::int32_t> tokens, float speed = 1.0F) const {
    try {
      speak(tokens, 1, 0.0F, speed);
    } catch (const InflectError& error) {
      return error;
    }
    ADD_FAILURE() << "no error";
    return InflectError::notInitialized();
  }

  platform::testing::TemporaryFolder folder_;
  InflectScriptedModels models_;
  std::shared_ptr<InflectModelStore> store_ = std::make_shared<InflectModelStore>(
      InflectVariant::micro, folder_.path(), MLComputeUnits::cpuAndGPU);
  InflectSynthesizer synthesizer_{store_, InflectVariant::micro};
};

TEST_F(InflectSynthesizerTest, AChunkSpeaksItsFramesOfThePriorFadedAtBothEnds) {
  const std::vector<std::int32_t> tokens = ids(5);
  const std::vector<float> audio = speak(tokens);
  // Five symbols of two frames in the 256-frame model, cut back to the ten frames spoken.
  ASSERT_EQ(audio.size(), 10u * 256u);
  const auto record = models_.record();
  EXPECT_EQ(record.buckets, std::vector<std::int64_t>{256});
  EXPECT_EQ(std::vector<std::int32_t>(record.tokens.begin(), record.tokens.begin() + 5), tokens);
  EXPECT_EQ(record.tokens[5], 0);
  EXPECT_EQ(record.tokenMask[4], 1.0F);
  EXPECT_EQ(record.tokenMask[5], 0.0F);
  EXPECT_EQ(record.frameMask[9], 1.0F);
  EXPECT_EQ(record.frameMask[10], 0.0F);
  // Without noise the latent is the prior of each frame's symbol: 0.001 x its position.
  for (std::int64_t frame = 0; frame < 10; ++frame) {
    EXPECT_FLOAT_EQ(record.latent[static_cast<std::size_t>(191 * 256 + frame)],
                    0.001F * static_cast<float>(frame / 2));
  }
  EXPECT_EQ(audio.front(), 0.0F);
  EXPECT_EQ(audio.back(), 0.0F);
  // The channel means: symbol 0 has a prior of 0, frame 2 belongs to symbol 1.
  EXPECT_EQ(audio[60], 0.0F);
  EXPECT_NEAR(audio[2 * 256 + 7], 0.001F, 1e-7);
  EXPECT_NEAR(audio[2560 - 1 - 60], 0.004F * 60.0F / 120.0F, 1e-7);
  // The bucket's model was loaded once, with the units the store was given.
  speak(tokens);
  EXPECT_EQ(models_.loadsOf(ModelNames::Inflect::synthesizerFile(256)),
            std::vector<MLComputeUnits>{MLComputeUnits::cpuAndGPU});
}

TEST_F(InflectSynthesizerTest, TheSmallestBucketThatHoldsTheFramesIsUsed) {
  struct Case {
    double frames;
    std::int64_t bucket;
  };
  for (const Case& c :
       {Case{1, 256}, {256, 256}, {257, 384}, {1024, 1024}, {1025, 2048}, {2048, 2048}}) {
    models_.setLogDurations({logFrames(c.frames)});
    const std::vector<std::int32_t> one{7};
    EXPECT_EQ(speak(one).size(), static_cast<std::size_t>(c.frames * 256)) << c.frames;
    EXPECT_EQ(models_.record().buckets.back(), c.bucket) << c.frames;
  }
}

// The frame count of a symbol was converted to an integer whatever it was: an infinite or NaN
// duration trapped, and large ones wrapped the total. They are now refused as too long.
TEST_F(InflectSynthesizerTest, DurationsNoBucketHoldsAreRefusedBeforeTheSynthesizerRuns) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::vector<float> logw;
    float speed;
    std::int64_t frames;
  };
  const Case cases[] = {
      {"one more than the largest bucket", {logFrames(2049)}, 1.0F, 2049},
      {"two symbols over it together", {logFrames(1500), logFrames(600)}, 1.0F, 2100},
      {"infinite log duration", {0.0F, infinity}, 1.0F, kUnbounded},
      {"exp beyond the float range", {100.0F}, 1.0F, kUnbounded},
      {"NaN log duration", {nan}, 1.0F, kUnbounded},
      {"a count beyond 64 bits", {50.0F}, 1.0F, kUnbounded},
      {"two counts whose sum wraps", {43.0F, 43.0F}, 1.0F, kUnbounded},
      {"a speed so small the product is infinite", {0.0F}, 1e-45F, kUnbounded},
      {"a slow speed", {logFrames(300)}, 0.1F, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    models_.setLogDurations(c.logw);
    const InflectError error = failure(ids(c.logw.size()), c.speed);
    EXPECT_EQ(error.kind(), InflectErrorKind::durationOverflow);
    EXPECT_EQ(error.frames(), c.frames);
    EXPECT_EQ(error.maxFrames(), 2048);
  }
  EXPECT_TRUE(models_.record().buckets.empty());
}

TEST_F(InflectSynthesizerTest, InputsOutsideTheModelsRangeAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::size_t count;
    float speed;
    std::string message;
  };
  const Case cases[] = {
      {"no ids", 0, 1.0F, "token count 0 out of range (1...512)"},
      {"more ids than the encoder holds", 513, 1.0F, "token count 513 out of range (1...512)"},
      {"zero speed", 3, 0.0F, "speed 0 is not a positive finite number"},
      {"negative speed", 3, -1.5F, "speed -1.5 is not a positive finite number"},
      {"NaN speed", 3, nan, "speed nan is not a positive finite number"},
      {"infinite speed", 3, std::numeric_limits<float>::infinity(),
       "speed inf is not a positive finite number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InflectError error = failure(ids(c.count), c.speed);
    EXPECT_EQ(error.kind(), InflectErrorKind::inputProcessingFailed);
    EXPECT_EQ(std::string(error.what()), "Inflect input processing failed: " + c.message);
  }
  EXPECT_EQ(models_.record().encoderPredictions, 0);
  EXPECT_EQ(speak(ids(512)).size(), 1024u * 256u);

  models_.setLogDurations({-std::numeric_limits<float>::infinity()});
  const InflectError silent = failure(ids(1));
  EXPECT_STREQ(silent.what(), "Inflect input processing failed: predicted zero total duration");
}

TEST_F(InflectSynthesizerTest, OutputsTheLatentCannotBeReadFromAreNamed) {
  const auto encoderWith = [](const std::string& name, std::shared_ptr<MLMultiArray> array) {
    return [name, array](const std::vector<std::int32_t>&) {
      ScriptedOutputs outputs = InflectScriptedModels::defaultEncoderOutputs(kChannels, {});
      if (array) {
        outputs[name] = array;
      } else {
        outputs.erase(name);
      }
      return outputs;
    };
  };
  struct Case {
    std::string output;
    std::shared_ptr<MLMultiArray> array;
    std::string message;
  };
  const Case cases[] = {
      {"m_p", nullptr, "missing output 'm_p'"},
      {"m_p", MLMultiArray::create({1, kChannels * kTokens - 1}, MLMultiArrayDataType::float32),
       "output 'm_p' holds 98303 values, expected 98304"},
      {"logs_p", MLMultiArray::create({kChannels, 511}, MLMultiArrayDataType::float16),
       "output 'logs_p' holds 98112 values, expected 98304"},
      {"logw", MLMultiArray::create({1, 4}, MLMultiArrayDataType::float32),
       "output 'logw' holds 4 values, expected 5"},
      {"logw", MLMultiArray::create({1, 1, kTokens}, MLMultiArrayDataType::int32),
       "unsupported dtype for 'logw'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    models_.setEncoderAnswer(encoderWith(c.output, c.array));
    const InflectError error = failure(ids(5));
    EXPECT_EQ(error.kind(), InflectErrorKind::predictionFailed);
    EXPECT_EQ(std::string(error.what()), "Inflect CoreML prediction failed: " + c.message);
  }
  models_.setEncoderAnswer({});
  models_.setSynthesizerAnswer([](std::int64_t, const auto&, const auto&) {
    return ScriptedOutputs{{"wave", floats({0.5F})}};
  });
  EXPECT_STREQ(failure(ids(5)).what(), "Inflect CoreML prediction failed: missing output 'audio'");
  EXPECT_TRUE(failure(ids(5)).kind() == InflectErrorKind::predictionFailed);
}

TEST_F(InflectSynthesizerTest, OutputsAreReadByTheirTypeAndStrides) {
  // The prior in a padded layout: rows of 520 with garbage in the 8 values past each row.
  auto storage = std::make_shared<std::vector<float>>(kChannels * 520, 99.0F);
  for (std::int64_t c = 0; c < kChannels; ++c) {
    for (std::int64_t i = 0; i < kTokens; ++i)
      (*storage)[c * 520 + i] = 0.01F * static_cast<float>(c);
  }
  const auto padded =
      MLMultiArray::create(storage->data(), {1, kChannels, kTokens}, MLMultiArrayDataType::float32,
                           {kChannels * 520, 520, 1}, [storage](void*) {});
  // The log durations in 64-bit floats, the deviations in half precision.
  auto logw =
      MLMultiArray::create({1, 1, kTokens}, MLMultiArrayDataType::float64, std::log(3.0) - 1e-6);
  auto logStd = MLMultiArray::create({1, kChannels, kTokens}, MLMultiArrayDataType::float16);
  models_.setEncoderAnswer([&](const std::vector<std::int32_t>&) {
    return ScriptedOutputs{{"m_p", padded}, {"logs_p", logStd}, {"logw", logw}};
  });
  speak(ids(2));
  const auto record = models_.record();
  ASSERT_EQ(record.buckets, std::vector<std::int64_t>{256});
  for (const std::int64_t c : {0, 1, 100, 191}) {
    for (std::int64_t frame = 0; frame < 6; ++frame) {
      EXPECT_FLOAT_EQ(record.latent[static_cast<std::size_t>(c * 256 + frame)],
                      0.01F * static_cast<float>(c));
    }
    EXPECT_EQ(record.latent[static_cast<std::size_t>(c * 256 + 6)], 0.0F);
  }
}

TEST_F(InflectSynthesizerTest, TheWaveformIsTrimmedFadedAndClamped) {
  const float infinity = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const auto half = [](std::vector<float> values) {
    auto array = MLMultiArray::create({static_cast<std::int64_t>(values.size())},
                                      MLMultiArrayDataType::float16);
    for (std::size_t i = 0; i < values.size(); ++i)
      array->setValue(static_cast<std::int64_t>(i), values[i]);
    return array;
  };
  struct Case {
    const char* name;
    std::shared_ptr<MLMultiArray> audio;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {"nothing", MLMultiArray::create({0}, MLMultiArrayDataType::float32), {}},
      {"one sample is only clamped", floats({2.5F}), {1.0F}},
      {"three samples fade over one", floats({0.5F, 0.5F, -3.0F}), {0.0F, 0.5F, 0.0F}},
      {"half precision infinities clamp, NaN goes low",
       half({0.0F, infinity, -infinity, nan, 0.0F}),
       {0.0F, 1.0F, -1.0F, -1.0F, 0.0F}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    models_.setSynthesizerAnswer([&](std::int64_t, const auto&, const auto&) {
      return ScriptedOutputs{{"audio", c.audio}};
    });
    EXPECT_EQ(speak(ids(3)), c.expected);
  }
}

TEST_F(InflectSynthesizerTest, TheSeedDrawsTheLatentFrameByFrameAcrossTheChannels) {
  models_.setEncoderAnswer([](const std::vector<std::int32_t>&) {
    ScriptedOutputs outputs = InflectScriptedModels::defaultEncoderOutputs(kChannels, {});
    // Deviation e^ln 2 = 2 on every channel.
    outputs["logs_p"] =
        MLMultiArray::create({1, kChannels, kTokens}, MLMultiArrayDataType::float32, std::log(2.0));
    return outputs;
  });
  const auto latentOf = [&](std::uint64_t seed, float noiseScale) {
    speak(ids(3), seed, noiseScale);
    return models_.record().latent;
  };
  const std::vector<float> latent = latentOf(9, 0.5F);
  InflectNoiseSource noise(9);
  for (std::int64_t frame = 0; frame < 6; ++frame) {
    for (std::int64_t c = 0; c < kChannels; ++c) {
      const float mean = 0.001F * static_cast<float>(frame / 2);
      ASSERT_EQ(latent[static_cast<std::size_t>(c * 256 + frame)],
                mean + noise.nextGaussian() * 2.0F * 0.5F)
          << frame << " " << c;
    }
  }
  EXPECT_EQ(latentOf(9, 0.5F), latent);
  EXPECT_NE(latentOf(10, 0.5F), latent);
  EXPECT_EQ(latentOf(0, 0.5F), latentOf(0x9E3779B97F4A7C15ULL, 0.5F));
  EXPECT_EQ(latentOf(1, 0.0F), latentOf(2, 0.0F));
}

TEST_F(InflectSynthesizerTest, ModelFailuresAndAMissingEncoderAreReported) {
  models_.setSynthesizerAnswer([](std::int64_t, const auto&, const auto&) -> ScriptedOutputs {
    throw std::runtime_error("the runtime gave up");
  });
  const InflectError error = failure(ids(2));
  EXPECT_EQ(error.kind(), InflectErrorKind::predictionFailed);
  EXPECT_STREQ(error.what(), "Inflect CoreML prediction failed: the runtime gave up");

  store_->unload();
  EXPECT_EQ(failure(ids(2)).kind(), InflectErrorKind::notInitialized);
  const auto fresh = std::make_shared<InflectModelStore>(InflectVariant::micro, folder_.path(),
                                                         MLComputeUnits::all);
  EXPECT_THROW(fresh->encoder(), InflectError);
  try {
    fresh->synthesizer(300);
    ADD_FAILURE() << "a bucket without the repository";
  } catch (const InflectError& failure) {
    EXPECT_EQ(failure.kind(), InflectErrorKind::notInitialized);
  }
}

}  // namespace inflect_synthesizer_test
}  // namespace corvane
