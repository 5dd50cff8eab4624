#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/models/testing/test_files.h"
#include "engine/tts/kokoro/v3/kokoro_ane_v3_error.h"
#include "engine/tts/kokoro/v3/kokoro_ane_v3_pipeline.h"
#include "engine/tts/kokoro/v3/kokoro_ane_version.h"
#include "platform/error/error.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace kokoro_ane_v3_pipeline_test {

namespace fs = std::filesystem;
using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureProvider;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::inputArray;
using platform::ml::testing::multiArrayFeature;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;
constexpr auto F16 = MLMultiArrayDataType::float16;
constexpr auto F32 = MLMultiArrayDataType::float32;
constexpr auto I32 = MLMultiArrayDataType::int32;

std::shared_ptr<MLMultiArray> filled(std::vector<std::int64_t> shape, MLMultiArrayDataType type,
                                     double value) {
  return MLMultiArray::create(std::move(shape), type, value);
}

std::int64_t lastDimension(const MLFeatureProvider& input, std::string_view name) {
  return inputArray(input, name).shape().back();
}

std::string failureOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "<no error>";
}

// Scripted stand-ins of every v3 model: the durations, the length of the outputs the run reads
// in part and the generator's outputs are the test's to steer; every input is recorded.
class KokoroAneV3PipelineTest : public ::testing::Test {
 protected:
  enum class GeneratorOutput { audio, waveform, xPre, nothing };

  KokoroAneV3PipelineTest() {
    for (const char* name : {"base", "fast", "decoder"}) fs::create_directories(folder(name));
    const std::string list = [] {
      std::string text = "[";
      for (int i = 0; i < 220; ++i) text += i == 0 ? "0.1" : ",0.1";
      return text + "]";
    }();
    testing::writeFile(folder("fast") / "native-source.json",
                       "{\"linear_weights\":[1,1,1,1,1,1,1,1,1],\"linear_bias\":0,\"real_basis\":" +
                           list + ",\"imag_basis\":" + list + "}");

    const auto albert = [this](const MLFeatureProvider& input) {
      const auto n = lastDimension(input, "input_ids");
      return ScriptedOutputs{{"bert_dur", filled({1, n - bertShortBy_, 768}, F32, 0.5)}};
    };
    add("base", "KokoroAlbert", {ids("input_ids"), ids("attention_mask")}, albert);
    for (const int bucket : {32, 64}) {
      add("fast", "KokoroAlbert_" + std::to_string(bucket),
          {ids("input_ids", bucket), ids("attention_mask", bucket)}, albert);
    }
    add("base", "KokoroPostAlbert",
        {multiArrayFeature("bert_dur", {1, -1, 768}, F16), ids("input_ids"), ids("attention_mask"),
         multiArrayFeature("style_s", {1, 128}, F16), multiArrayFeature("speed", {1}, F16)},
        [this](const MLFeatureProvider& input) {
          const auto n = lastDimension(input, "input_ids");
          auto duration =
              MLMultiArray::create({1, static_cast<std::int64_t>(durations_.size())}, F32);
          for (std::size_t i = 0; i < durations_.size(); ++i) {
            duration->setValue(static_cast<std::int64_t>(i), durations_[i]);
          }
          return ScriptedOutputs{{"duration", duration},
                                 {"d", filled({1, n, 8}, F32, 0.1)},
                                 {"t_en", filled({1, 8, n}, F32, 0.1)}};
        });
    add("base", "KokoroAlignment",
        {ids("pred_dur"), multiArrayFeature("d", {1, -1, 8}, F16),
         multiArrayFeature("t_en", {1, 8, -1}, F16)},
        [](const MLFeatureProvider& input) {
          const auto& durations = inputArray(input, "pred_dur");
          std::int64_t m = 0;
          for (std::int64_t i = 0; i < durations.count(); ++i) {
            m += static_cast<std::int64_t>(durations.value(i));
          }
          return ScriptedOutputs{{"asr", filled({1, 8, m}, F32, 0.25)},
                                 {"en", filled({1, 8, m}, F32, 0.5)}};
        });
    add("base", "KokoroProsody_v2",
        {multiArrayFeature("en", {1, 8, -1}, F16), multiArrayFeature("style_s", {1, 128}, F16)},
        [this](const MLFeatureProvider& input) {
          const auto frames = 2 * lastDimension(input, "en") - f0ShortBy_;
          return ScriptedOutputs{{"F0", filled({1, frames}, F32, 200.0)},
                                 {"N", filled({1, frames}, F32, 0.0)}};
        });
    add("base", "KokoroNoise_v2",
        {multiArrayFeature("F0_curve", {1, -1}, F32),
         multiArrayFeature("style_timbre", {1, 128}, F32)},
        [](const MLFeatureProvider& input) {
          const auto f = lastDimension(input, "F0_curve");
          return ScriptedOutputs{{"x_source_0", filled({1, 1, f}, F32, 0.0)},
                                 {"x_source_1", filled({1, 1, f}, F32, 0.0)}};
        });
    add("base", "KokoroVocoder",
        {multiArrayFeature("asr", {1, 8, -1}, F16), multiArrayFeature("F0_curve", {1, -1}, F16),
         multiArrayFeature("N_pred", {1, -1}, F16),
         multiArrayFeature("style_timbre", {1, 128}, F16),
         multiArrayFeature("x_source_0", {1, 1, -1}, F16),
         multiArrayFeature("x_source_1", {1, 1, -1}, F16)},
        [](const MLFeatureProvider& input) {
          return ScriptedOutputs{
              {"x_pre", filled({1, 600, lastDimension(input, "asr")}, F32, 0.25)}};
        });
    add("base", "KokoroTail_v2", {multiArrayFeature("x_pre", {1, -1, -1}, F32)},
        [this](const MLFeatureProvider& input) {
          const auto& xPre = inputArray(input, "x_pre");
          return ScriptedOutputs{{"audio", filled({1, xPre.count() + audioLongBy_}, F32, 0.125)}};
        });
    for (const int bucket : {120, 200}) {
      add("decoder", "KokoroDecoderPre_" + std::to_string(bucket),
          {multiArrayFeature("asr", {1, 8, bucket}, F16),
           multiArrayFeature("F0_curve", {1, 2 * bucket}, F16),
           multiArrayFeature("N_pred", {1, 2 * bucket}, F16),
           multiArrayFeature("style_timbre", {1, 128}, F16),
           multiArrayFeature("mask", {1, 1, bucket}, F16)},
          [bucket](const MLFeatureProvider&) {
            return ScriptedOutputs{{"features", filled({1, 4, 2 * bucket}, F16, 0.5)}};
          });
    }
    add("fast", "KokoroSourceGenerator",
        {multiArrayFeature("features", {1, 4, -1}, F32), multiArrayFeature("har", {1, 22, -1}, F32),
         multiArrayFeature("style_timbre", {1, 128}, F16)},
        [this](const MLFeatureProvider& input) {
          const auto frames = lastDimension(input, "features") / 2;
          const auto samples = filled({1, 600 * frames}, F32, 0.75);
          switch (generatorOutput_) {
            case GeneratorOutput::audio:
              return ScriptedOutputs{{"audio", samples}};
            case GeneratorOutput::waveform:
              return ScriptedOutputs{{"waveform", samples}};
            case GeneratorOutput::xPre:
              return ScriptedOutputs{{"x_pre", filled({1, 300, 2 * frames}, F32, 0.5)}};
            case GeneratorOutput::nothing:
              break;
          }
          return ScriptedOutputs{{"other", samples}};
        });
  }

  static MLFeatureDescription ids(std::string name, std::int64_t length = -1) {
    return multiArrayFeature(std::move(name), {1, length}, I32);
  }

  void add(const std::string& where, const std::string& stem,
           std::vector<MLFeatureDescription> inputs,
           std::function<ScriptedOutputs(const MLFeatureProvider&)> compute) {
    const fs::path bundle = folder(where) / (stem + ".mlmodelc");
    fs::create_directories(bundle);
    MLModelDescription description;
    description.inputDescriptions = std::move(inputs);
    models_.push_back(std::make_unique<ScriptedModel>(
        bundle, description,
        [this, stem, compute = std::move(compute)](const MLFeatureProvider& input,
                                                   platform::ml::MLState*) {
          seen_[stem].clear();
          for (const auto& name : input.featureNames()) {
            seen_[stem][name] = platform::ml::testing::copyOfArray(inputArray(input, name));
          }
          return compute(input);
        }));
  }

  fs::path folder(const std::string& name) const { return temp_.path() / name; }
  KokoroAneV3Pipeline& pipeline() {
    if (!pipeline_) {
      pipeline_ =
          std::make_unique<KokoroAneV3Pipeline>(folder("base"), folder("fast"), folder("decoder"));
    }
    return *pipeline_;
  }
  KokoroAneV3Output speak(std::vector<std::int32_t> tokens, float speed = 1.0F,
                          std::stop_token stop = {}) {
    if (durations_.empty()) durations_.assign(tokens.size(), 1.0F);
    return pipeline().synthesize(tokens, std::vector<float>(256, 0.5F), speed, stop);
  }
  const MLMultiArray& seen(const std::string& stem, const std::string& input) {
    return *seen_.at(stem).at(input);
  }

  platform::testing::TemporaryFolder temp_;
  std::vector<std::unique_ptr<ScriptedModel>> models_;
  std::map<std::string, std::map<std::string, std::shared_ptr<MLMultiArray>>> seen_;
  std::unique_ptr<KokoroAneV3Pipeline> pipeline_;
  std::vector<float> durations_;
  std::int64_t bertShortBy_ = 0;
  std::int64_t f0ShortBy_ = 0;
  std::int64_t audioLongBy_ = 0;
  GeneratorOutput generatorOutput_ = GeneratorOutput::audio;
};

TEST_F(KokoroAneV3PipelineTest, ValidatesTokensStyleAndSpeedBeforeAnyModel) {
  const std::string message =
      "Expected 2...512 valid tokens, finite 256-value style and positive speed";
  const std::vector<float> style(256, 0.5F);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  struct Case {
    std::vector<std::int32_t> tokens;
    std::vector<float> style;
    float speed;
    bool accepted;
  };
  auto styleWithNaN = style;
  styleWithNaN[17] = nan;
  const std::vector<Case> cases{
      {std::vector<std::int32_t>(2, 1), style, 1.0F, true},
      {std::vector<std::int32_t>(512, 0), style, 1.0F, true},
      {std::vector<std::int32_t>(1, 1), style, 1.0F, false},
      {std::vector<std::int32_t>(513, 0), style, 1.0F, false},
      {{0, 177}, style, 1.0F, true},
      {{0, 178}, style, 1.0F, false},
      {{0, -1}, style, 1.0F, false},
      {{0, 0}, style, 5.9604645e-8F, true},
      {{0, 0}, style, 65504.0F, true},
      {{0, 0}, style, 0.0F, false},
      {{0, 0}, style, -1.0F, false},
      {{0, 0}, style, nan, false},
      {{0, 0}, style, infinity, false},
      {{0, 0}, style, 65505.0F, false},
      {{0, 0}, std::vector<float>(255, 0.5F), 1.0F, false},
      {{0, 0}, std::vector<float>(257, 0.5F), 1.0F, false},
      {{0, 0}, styleWithNaN, 1.0F, false},
  };
  for (const auto& c : cases) {
    durations_.assign(c.tokens.size(), 1.0F);
    const std::string failure =
        failureOf([&] { pipeline().synthesize(c.tokens, c.style, c.speed); });
    if (c.accepted) {
      EXPECT_EQ(failure, "<no error>") << c.tokens.size() << " tokens, speed " << c.speed;
    } else {
      EXPECT_EQ(failure, message) << c.tokens.size() << " tokens, speed " << c.speed;
    }
  }
}

TEST_F(KokoroAneV3PipelineTest, RoundsDurationsHalfAwayFromZeroAndAtLeastOne) {
  durations_ = {0.4F, 0.5F, 2.5F, -0.0F};
  const auto output = speak({1, 2, 3, 4});
  EXPECT_EQ(output.predictedDurations, (std::vector<std::int32_t>{1, 1, 3, 1}));
  EXPECT_EQ(output.acousticFrames, 6);
  for (const float bad : {-0.1F, 2000.5F, std::numeric_limits<float>::quiet_NaN()}) {
    durations_ = {1.0F, bad};
    EXPECT_EQ(failureOf([&] { speak({1, 2}); }), "Invalid predicted durations");
  }
}

TEST_F(KokoroAneV3PipelineTest, AllowsTwoThousandFramesAndNoMore) {
  durations_ = {1000.0F, 1000.0F};
  const auto output = speak({1, 2});
  EXPECT_EQ(output.samples.size(), 600U * 2000);
  EXPECT_FALSE(output.usedFastVocoder);
  EXPECT_FALSE(output.stageTimes.contains("NativeSource"));
  durations_ = {1000.0F, 1001.0F};
  EXPECT_EQ(failureOf([&] { speak({1, 2}); }), "Audio exceeds 2000-frame limit");
}

TEST_F(KokoroAneV3PipelineTest, PadsTokensToTheSmallestAlbertBucketAndMasksThePadding) {
  speak(std::vector<std::int32_t>(32, 5));
  const auto& mask = seen("KokoroAlbert_32", "attention_mask");
  for (std::int64_t i = 0; i < 32; ++i) EXPECT_EQ(mask.value(i), 1.0);

  durations_.clear();
  speak({7, 8, 9});
  const auto& padded = seen("KokoroAlbert_32", "input_ids");
  const auto& paddedMask = seen("KokoroAlbert_32", "attention_mask");
  EXPECT_EQ(padded.value(2), 9.0);
  EXPECT_EQ(padded.value(3), 0.0);
  EXPECT_EQ(paddedMask.value(2), 1.0);
  EXPECT_EQ(paddedMask.value(3), 0.0);
  EXPECT_EQ(seen("KokoroPostAlbert", "bert_dur").shape(), (std::vector<std::int64_t>{1, 3, 768}));

  durations_.clear();
  const auto output = speak(std::vector<std::int32_t>(65, 1));
  EXPECT_TRUE(output.stageTimes.contains("Albert"));
  EXPECT_EQ(seen("KokoroAlbert", "input_ids").shape(), (std::vector<std::int64_t>{1, 65}));
}

TEST_F(KokoroAneV3PipelineTest, FeedsTheDecoderBucketWithMaskedPaddedInputs) {
  durations_ = {3.0F, 4.0F};
  const auto output = speak({1, 2});
  EXPECT_TRUE(output.usedFastVocoder);
  EXPECT_TRUE(output.stageTimes.contains("NativeSource"));
  const auto& mask = seen("KokoroDecoderPre_120", "mask");
  EXPECT_EQ(mask.value(6), 1.0);
  EXPECT_EQ(mask.value(7), 0.0);
  EXPECT_EQ(seen("KokoroDecoderPre_120", "F0_curve").value(13), 200.0);
  EXPECT_EQ(seen("KokoroDecoderPre_120", "F0_curve").value(14), 0.0);
  EXPECT_EQ(seen("KokoroSourceGenerator", "har").shape(),
            (std::vector<std::int64_t>{1, 22, 120 * 7 + 1}));
  EXPECT_EQ(seen("KokoroSourceGenerator", "features").shape(),
            (std::vector<std::int64_t>{1, 4, 14}));
  for (const float sample : output.samples) ASSERT_EQ(sample, 0.75F);
}

TEST_F(KokoroAneV3PipelineTest, TakesTheGeneratorsWaveformOrSendsItsFeaturesThroughTheTail) {
  generatorOutput_ = GeneratorOutput::waveform;
  EXPECT_EQ(speak({1, 2}).samples.front(), 0.75F);
  generatorOutput_ = GeneratorOutput::xPre;
  const auto output = speak({1, 2});
  EXPECT_TRUE(output.usedFastVocoder);
  EXPECT_TRUE(output.stageTimes.contains("Tail"));
  EXPECT_EQ(output.samples.front(), 0.125F);
  generatorOutput_ = GeneratorOutput::nothing;
  EXPECT_EQ(failureOf([&] { speak({1, 2}); }), "Missing Kokoro ANE-v3 model output: x_pre");
}

TEST_F(KokoroAneV3PipelineTest, EndsWithMissingOutputWhenAnOutputIsTooShortForItsShape) {
  bertShortBy_ = 30;  // the bucket of 32 answers two rows for three tokens
  EXPECT_EQ(failureOf([&] { speak({1, 2, 3}); }), "Missing Kokoro ANE-v3 model output: bert_dur");
  bertShortBy_ = 0;
  durations_ = {1.0F, 1.0F};
  EXPECT_EQ(failureOf([&] { speak({1, 2, 3}); }), "Missing Kokoro ANE-v3 model output: duration");
  durations_ = {2.0F, 2.0F};
  f0ShortBy_ = 1;
  EXPECT_EQ(failureOf([&] { speak({1, 2}); }), "Missing Kokoro ANE-v3 model output: F0");
  f0ShortBy_ = 0;
  durations_ = {1000.0F, 10.0F};
  audioLongBy_ = 1;
  EXPECT_EQ(failureOf([&] { speak({1, 2}); }), "Invalid audio output");
  // A failed run leaves the pipeline usable.
  audioLongBy_ = 0;
  EXPECT_EQ(speak({1, 2}).acousticFrames, 1010);
}

TEST_F(KokoroAneV3PipelineTest, StopsBeforeTheNextPredictionAndStaysUsable) {
  std::stop_source stop;
  stop.request_stop();
  EXPECT_THROW(speak({1, 2}, 1.0F, stop.get_token()), platform::CancellationError);
  EXPECT_EQ(speak({1, 2}).acousticFrames, 2);
}

TEST_F(KokoroAneV3PipelineTest, NeedsBucketsAndEveryStage) {
  fs::remove_all(folder("decoder") / "KokoroDecoderPre_120.mlmodelc");
  fs::remove_all(folder("decoder") / "KokoroDecoderPre_200.mlmodelc");
  EXPECT_EQ(failureOf([&] { pipeline(); }), "Missing Kokoro ANE-v3 model: Static buckets");
  fs::create_directories(folder("decoder") / "KokoroDecoderPre_120.mlmodelc");
  fs::remove_all(folder("base") / "KokoroVocoder.mlmodelc");
  EXPECT_EQ(failureOf([&] { pipeline(); }), "Missing Kokoro ANE-v3 model: KokoroVocoder");
}

TEST(KokoroAneV3Buckets, FindsSizesOfCompiledBundlesAndPackagesOnce) {
  platform::testing::TemporaryFolder temp;
  for (const char* name :
       {"KokoroAlbert_64.mlmodelc", "KokoroAlbert_64.mlpackage", "KokoroAlbert_32.mlpackage",
        "KokoroAlbert_.mlpackage", "KokoroAlbert_x1.mlmodelc", "KokoroAlbert_16.onnx",
        "KokoroAlbert_8a.mlmodelc", "KokoroAlbert.mlmodelc"}) {
    fs::create_directories(temp.path() / name);
  }
  EXPECT_EQ(KokoroAneV3Pipeline::discoverBuckets(temp.path(), "KokoroAlbert_"),
            (std::vector<std::int64_t>{32, 64}));
}

std::shared_ptr<MLMultiArray> counting(std::vector<std::int64_t> shape, MLMultiArrayDataType type) {
  auto array = MLMultiArray::create(std::move(shape), type);
  for (std::int64_t i = 0; i < array->count(); ++i) array->setValue(i, static_cast<double>(i));
  return array;
}

TEST(KokoroAneV3Resize, CutsOrPadsTheLastAxisOfEachRow) {
  const auto source = counting({1, 4, 10}, F16);
  const auto cut = KokoroAneV3Pipeline::resizeLastAxis(*source, 6);
  EXPECT_EQ(cut->shape(), (std::vector<std::int64_t>{1, 4, 6}));
  EXPECT_EQ(cut->value(std::vector<std::int64_t>{0, 3, 5}), 35.0);
  const auto padded = KokoroAneV3Pipeline::resizeLastAxis(*source, 12);
  EXPECT_EQ(padded->value(std::vector<std::int64_t>{0, 2, 9}), 29.0);
  EXPECT_EQ(padded->value(std::vector<std::int64_t>{0, 2, 10}), 0.0);
  EXPECT_EQ(padded->value(std::vector<std::int64_t>{0, 2, 11}), 0.0);
  const auto row = KokoroAneV3Pipeline::resizeLastAxis(*counting({1, 5}, F16), 3);
  EXPECT_EQ(row->value(2), 2.0);

  // A view with padded strides is read through them.
  auto storage = counting({1, 2, 8}, F16);
  const auto view =
      MLMultiArray::create(storage->dataPointer(), {1, 2, 3}, F16, {16, 8, 2}, [storage](void*) {});
  const auto fromView = KokoroAneV3Pipeline::resizeLastAxis(*view, 3);
  EXPECT_EQ(fromView->value(std::vector<std::int64_t>{0, 1, 2}), 12.0);

  for (const auto& bad :
       {counting({1, 4, 10}, F32), counting({1, 1, 4, 10}, F16), counting({2, 10}, F16)}) {
    EXPECT_EQ(failureOf([&] { KokoroAneV3Pipeline::resizeLastAxis(*bad, 4); }),
              "Invalid resize shape");
  }
  EXPECT_EQ(failureOf([&] { KokoroAneV3Pipeline::resizeLastAxis(*source, 0); }),
            "Invalid resize shape");
}

TEST(KokoroAneVersion, NamesTheTwoGenerations) {
  EXPECT_EQ(KokoroAneVersions::allCases().size(), 2U);
  EXPECT_EQ(KokoroAneVersions::rawValue(KokoroAneVersion::legacy), "legacy");
  EXPECT_EQ(KokoroAneVersions::fromRawValue("v3"), KokoroAneVersion::v3);
  EXPECT_EQ(KokoroAneVersions::fromRawValue("V3"), std::nullopt);
}

}  // namespace kokoro_ane_v3_pipeline_test
}  // namespace corvane
