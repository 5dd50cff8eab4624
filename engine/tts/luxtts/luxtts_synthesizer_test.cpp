#include "engine/tts/luxtts/luxtts_synthesizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "engine/tts/luxtts/luxtts_error.h"
#include "engine/tts/luxtts/luxtts_model_store.h"
#include "engine/tts/luxtts/testing/luxtts_test_models.h"
#include "platform/ml/ml_model_description.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace luxtts_synthesizer_test {

namespace ml = platform::ml;
namespace mlt = platform::ml::testing;
using ::testing::HasSubstr;

// The tiny repository with the decoder and vocoders scripted: the decoder's velocity is
// 0.5 x + t, so four steps can be checked against numpy, and the vocoders record their input
// and answer with `vocoderLength` samples of 0.8.
class LuxTtsSynthesizerTest : public ::testing::Test {
 protected:
  LuxTtsSynthesizerTest()
      : repo_(luxtts_test_models::copyTinyRepository(folder_ / "Models")),
        decoder_(repo_ / "gpu/FmDecoder.mlmodelc", decoderDescription(),
                 [this](const ml::MLFeatureProvider& input, ml::MLState*) {
                   const ml::MLMultiArray& x = mlt::inputArray(input, "x");
                   const float t = mlt::inputArray(input, "t").data<float>()[0];
                   auto v = mlt::copyOfArray(x);
                   for (std::int64_t n = 0; n < v->count(); ++n) {
                     v->data<float>()[n] = 0.5F * x.data<float>()[n] + t;
                   }
                   return mlt::ScriptedOutputs{{"v", v}};
                 }),
        vocoder282_(repo_ / "vocoder/Vocoder282.mlmodelc", vocoderDescription(282),
                    [this](const ml::MLFeatureProvider& input, ml::MLState*) {
                      return vocode(input, 282);
                    }),
        vocoder555_(repo_ / "vocoder/Vocoder555.mlmodelc", vocoderDescription(555),
                    [this](const ml::MLFeatureProvider& input, ml::MLState*) {
                      return vocode(input, 555);
                    }),
        store_(std::make_shared<LuxTtsModelStore>(folder_ / "Models", "gpu", std::nullopt)) {
    store_->loadIfNeeded({});
  }

  static ml::MLModelDescription decoderDescription() {
    ml::MLModelDescription description;
    const auto f32 = ml::MLMultiArrayDataType::float32;
    for (const char* name : {"x", "text_condition", "speech_condition"}) {
      description.inputDescriptions.push_back(mlt::multiArrayFeature(name, {1, 1024, 100}, f32));
    }
    description.inputDescriptions.push_back(mlt::multiArrayFeature("t", {1}, f32));
    description.inputDescriptions.push_back(mlt::multiArrayFeature("guidance_scale", {1}, f32));
    description.inputDescriptions.push_back(mlt::multiArrayFeature("padding_mask", {1, 1024}, f32));
    description.outputDescriptions.push_back(mlt::multiArrayFeature("v", {1, 1024, 100}, f32));
    return description;
  }

  static ml::MLModelDescription vocoderDescription(std::int64_t bucket) {
    ml::MLModelDescription description;
    const auto f32 = ml::MLMultiArrayDataType::float32;
    description.inputDescriptions.push_back(mlt::multiArrayFeature("mel", {1, 100, bucket}, f32));
    description.outputDescriptions.push_back(
        mlt::multiArrayFeature("audio", {1, bucket * 512}, f32));
    return description;
  }

  mlt::ScriptedOutputs vocode(const ml::MLFeatureProvider& input, std::int64_t bucket) {
    lastMel_ = mlt::copyOfArray(mlt::inputArray(input, "mel"));
    lastBucket_ = bucket;
    return {{"audio", ml::MLMultiArray::create({1, vocoderLength_},
                                               ml::MLMultiArrayDataType::float32, 0.8)}};
  }

  LuxTtsSynthesisResult synthesize(std::size_t promptIds, std::size_t textIds,
                                   const std::vector<float>& prompt, float speed = 1.0F,
                                   std::uint64_t seed = 42) {
    const LuxTtsSynthesizer synthesizer(AppLogger("LuxTtsSynthesizer"), store_);
    return synthesizer.synthesize(std::vector<LuxTtsTokenId>(promptIds, 9),
                                  std::vector<LuxTtsTokenId>(textIds, 10), prompt, seed, speed);
  }

  std::string failure(std::size_t promptIds, std::size_t textIds, const std::vector<float>& prompt,
                      float speed = 1.0F) {
    try {
      synthesize(promptIds, textIds, prompt, speed);
    } catch (const LuxTtsError& error) {
      return error.what();
    }
    return "";
  }

  platform::testing::TemporaryFolder folder_;
  std::filesystem::path repo_;
  mlt::ScriptedModel decoder_;
  mlt::ScriptedModel vocoder282_;
  mlt::ScriptedModel vocoder555_;
  std::shared_ptr<LuxTtsModelStore> store_;
  std::shared_ptr<ml::MLMultiArray> lastMel_;
  std::int64_t lastBucket_ = 0;
  std::int64_t vocoderLength_ = 555 * 512;
};

std::vector<float> tone(std::size_t count, float amplitude) {
  std::vector<float> samples(count);
  for (std::size_t n = 0; n < count; ++n) {
    samples[n] = amplitude * std::sin(0.05F * static_cast<float>(n));
  }
  return samples;
}

// numpy's four anchor-Euler steps with v = 0.5 x + t from the seed-42 noise
// (tools/engine/luxtts/luxtts_solver_reference.py): the first generated frame of a pass whose
// prompt has 10 frames.
TEST_F(LuxTtsSynthesizerTest, SolverStepsMatchTheReference) {
  const LuxTtsSynthesisResult result = synthesize(2, 4, tone(2560, 0.5F));
  EXPECT_EQ(result.promptFrames, 10);
  EXPECT_EQ(result.generatedFrames, 20);
  EXPECT_EQ(result.featuresLength, 30);
  ASSERT_EQ(lastBucket_, 282);
  const float expected[] = {-0.3899942636489868F, -0.8269644379615784F, -2.657575845718384F,
                            0.09382803738117218F, -0.3335022032260895F, -0.9645199775695801F};
  for (std::int64_t channel = 0; channel < 6; ++channel) {
    EXPECT_NEAR(lastMel_->data<float>()[channel * 282], expected[channel] * 10.0F, 1e-4) << channel;
  }
  // Columns past the generated frames hold the silence floor.
  EXPECT_FLOAT_EQ(lastMel_->data<float>()[20], -16.118095F);
  EXPECT_FLOAT_EQ(lastMel_->data<float>()[99 * 282 + 281], -16.118095F);
  EXPECT_EQ(result.samples.size(), 19U * 512);
  EXPECT_EQ(result.sampleRate, 48000);
}

TEST_F(LuxTtsSynthesizerTest, BucketsAndOutputLength) {
  // 2 prompt ids over 10 frames: 5 frames per text id.
  struct Case {
    std::size_t textIds;
    std::int64_t generated;
    std::int64_t bucket;
  };
  for (const Case c : {Case{56, 280, 282}, Case{57, 285, 555}, Case{40, 200, 282}}) {
    const LuxTtsSynthesisResult result = synthesize(2, c.textIds, tone(2560, 0.5F));
    EXPECT_EQ(result.generatedFrames, c.generated);
    EXPECT_EQ(lastBucket_, c.bucket);
    EXPECT_EQ(result.samples.size(), static_cast<std::size_t>((c.generated - 1) * 512));
  }
  vocoderLength_ = 1000;
  EXPECT_EQ(synthesize(2, 40, tone(2560, 0.5F)).samples.size(), 1000U);
  EXPECT_THAT(failure(2, 112, tone(2560, 0.5F)),
              HasSubstr("generated frames 560 exceed the largest vocoder bucket (555)"));
}

TEST_F(LuxTtsSynthesizerTest, AQuietPromptIsRaisedAndTheOutputLoweredToMatch) {
  const LuxTtsSynthesisResult quiet = synthesize(2, 4, tone(2560, 0.05F * std::sqrt(2.0F)));
  for (const float sample : quiet.samples) EXPECT_NEAR(sample, 0.4F, 1e-2);
  const LuxTtsSynthesisResult loud = synthesize(2, 4, tone(2560, 0.5F));
  for (const float sample : loud.samples) EXPECT_FLOAT_EQ(sample, 0.8F);
}

TEST_F(LuxTtsSynthesizerTest, RefusesInputsItCannotSpeak) {
  const std::vector<float> prompt = tone(2560, 0.5F);
  EXPECT_EQ(failure(0, 4, prompt), "LuxTTS tokenizer failure: prompt produced no tokens");
  EXPECT_EQ(failure(2, 0, prompt), "LuxTTS tokenizer failure: text produced no tokens");
  EXPECT_EQ(failure(2, 4, {}), "LuxTTS prompt audio invalid: no samples");
  EXPECT_EQ(failure(2, 4, prompt, 0.0F),
            "LuxTTS prompt audio invalid: speed must be > 0 (got 0.0)");
  EXPECT_EQ(failure(2, 4, prompt, std::nanf("")),
            "LuxTTS prompt audio invalid: speed must be > 0 (got nan)");
  EXPECT_EQ(failure(2, 4, std::vector<float>(2560, 0.0F)),
            "LuxTTS prompt audio invalid: prompt audio is silent");
  EXPECT_EQ(failure(2, 4, tone(100, 0.5F)),
            "LuxTTS prompt audio invalid: prompt too short for one mel frame");
  EXPECT_THAT(failure(100, 156, tone(120000, 0.5F)),
              HasSubstr("prompt + text tokens 256 + pad slot > 256"));
  // 255 ids pass the token check (and then meet the frame budget).
  EXPECT_THAT(failure(100, 155, tone(120000, 0.5F)), HasSubstr("features length "));
  EXPECT_THAT(failure(2, 1, prompt, 8.0F),
              HasSubstr("estimated only 1 generated frames — text too short"));
  // H = 10 + 5 T: 1020 passes the frame budget (and fails the vocoder's), 1025 does not.
  EXPECT_THAT(failure(2, 202, prompt), HasSubstr("generated frames 1010 exceed"));
  EXPECT_THAT(failure(2, 203, prompt), HasSubstr("features length 1025 > 1024 frames"));
}

// A speed so close to zero that the frame estimate leaves the 64-bit integers is refused as too
// long instead of being converted to an integer.
TEST_F(LuxTtsSynthesizerTest, AVanishingSpeedIsTooLong) {
  EXPECT_EQ(failure(2, 4, tone(2560, 0.5F), 1e-45F),
            "LuxTTS input exceeds the fixed CoreML shape bucket: features length beyond 64-bit "
            "integers > 1024 frames (shorter text or shorter prompt required)");
  EXPECT_THAT(failure(2, 4, tone(2560, 0.5F), 0.015625F),
              HasSubstr("features length 1290 > 1024 frames (shorter text or shorter prompt "
                        "required)"));
}

TEST_F(LuxTtsSynthesizerTest, ModelsUnloadedIsNotInitialized) {
  store_->unload();
  EXPECT_EQ(failure(2, 4, tone(2560, 0.5F)), "LuxTTS is not initialized. Call initialize() first.");
}

}  // namespace luxtts_synthesizer_test
}  // namespace corvane
