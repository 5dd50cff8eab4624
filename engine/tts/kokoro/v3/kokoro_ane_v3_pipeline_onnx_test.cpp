#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/models/testing/test_files.h"
#include "engine/tts/kokoro/v3/kokoro_ane_v3_pipeline.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace kokoro_ane_v3_pipeline_onnx_test {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

const fs::path kPackage = fs::path(SAYL_KOKORO_V3_TEST_MODELS) / "v3";

// A copy of the tiny package: the pipeline compiles its packages beside them.
class KokoroAneV3PipelineOnnxTest : public ::testing::Test {
 protected:
  KokoroAneV3PipelineOnnxTest() { fs::copy(kPackage, temp_.path(), fs::copy_options::recursive); }

  KokoroAneV3Pipeline make(const std::string& fast = "fast") const {
    return KokoroAneV3Pipeline(folder("base"), folder(fast), folder("decoder"));
  }
  fs::path folder(const std::string& name) const { return temp_.path() / name; }

  static std::vector<float> style() {
    std::vector<float> values(256);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i) / 256.0F;
    return values;
  }

  platform::testing::TemporaryFolder temp_;
};

std::vector<std::string> keysOf(const std::map<std::string, double>& times) {
  std::vector<std::string> keys;
  for (const auto& [key, time] : times) keys.push_back(key);
  return keys;
}

TEST_F(KokoroAneV3PipelineOnnxTest, SpeaksThroughTheSmallestBucketsAndTheNativeSource) {
  auto pipeline = make();
  EXPECT_EQ(pipeline.albertBuckets(), (std::vector<std::int64_t>{32, 64}));
  EXPECT_EQ(pipeline.decoderBuckets(), (std::vector<std::int64_t>{120, 200}));
  // Token id k lasts k frames: 1 + 3 + 5 + 1 = 10.
  const std::vector<std::int32_t> tokens{0, 3, 5, 0};
  const auto output = pipeline.synthesize(tokens, style(), 1.0F);
  EXPECT_EQ(output.predictedDurations, (std::vector<std::int32_t>{1, 3, 5, 1}));
  EXPECT_EQ(output.acousticFrames, 10);
  EXPECT_TRUE(output.usedFastVocoder);
  ASSERT_EQ(output.samples.size(), 6000U);
  // The generator spreads the decoder's features, F0 / 1000 with F0 at 200 Hz.
  for (const float sample : output.samples) ASSERT_NEAR(sample, 0.2F, 1e-3F);
  EXPECT_EQ(keysOf(output.stageTimes),
            (std::vector<std::string>{"Albert_32", "Alignment", "Decoder_120", "NativeSource",
                                      "PostAlbert", "Prosody", "SourceGenerator"}));
}

TEST_F(KokoroAneV3PipelineOnnxTest, FallsBackToTheStageModelsBeyondEveryBucket) {
  auto pipeline = make();
  // 70 tokens take the flexible Albert; 3 x 100 frames pass every decoder bucket.
  std::vector<std::int32_t> tokens(70, 0);
  tokens[10] = tokens[20] = tokens[30] = 100;
  const auto output = pipeline.synthesize(tokens, style(), 1.0F);
  EXPECT_EQ(output.acousticFrames, 67 + 300);
  EXPECT_FALSE(output.usedFastVocoder);
  ASSERT_EQ(output.samples.size(), 600U * 367);
  for (const float sample : output.samples) ASSERT_NEAR(sample, 0.25F, 1e-3F);
  EXPECT_EQ(keysOf(output.stageTimes),
            (std::vector<std::string>{"Albert", "Alignment", "Noise", "PostAlbert", "Prosody",
                                      "Tail", "Vocoder"}));
}

TEST_F(KokoroAneV3PipelineOnnxTest, FeedsGeneratorsThatTakeTheStyleMasksAndWeights) {
  for (const char* fast : {"fast_ref", "fast_ref_column"}) {
    SCOPED_TRACE(fast);
    auto pipeline = make(fast);
    const std::vector<std::int32_t> tokens{0, 40, 0};
    const auto output = pipeline.synthesize(tokens, style(), 2.0F);
    EXPECT_EQ(output.acousticFrames, 22);
    EXPECT_TRUE(output.usedFastVocoder);
    ASSERT_EQ(output.samples.size(), 600U * 22);
    for (const float sample : output.samples) ASSERT_NEAR(sample, 0.2F, 1e-3F);
  }
}

TEST_F(KokoroAneV3PipelineOnnxTest, CompilesPackagesOnceAndStampsTheBundles) {
  make();
  const fs::path compiled = folder("fast") / "KokoroAlbert_32.mlmodelc";
  ASSERT_TRUE(fs::exists(compiled / "model.onnx"));
  EXPECT_TRUE(fs::exists(folder("fast") / "KokoroAlbert_32.mlpackage"));
  const std::string stamp = readFile(compiled / "compile-stamp.json");
  EXPECT_NE(stamp.find("\"runtime\":\"onnxruntime "), std::string::npos);
  writeFile(compiled / "marker", "kept while the bundle is current");
  make();
  EXPECT_TRUE(fs::exists(compiled / "marker"));
  // Compiled stage bundles without a package are loaded as they are.
  EXPECT_FALSE(fs::exists(folder("base") / "KokoroTail_v2.mlmodelc" / "compile-stamp.json"));
}

TEST_F(KokoroAneV3PipelineOnnxTest, RecompilesABundleThatNoLongerFitsItsPackageOrRuntime) {
  make();
  const fs::path compiled = folder("decoder") / "KokoroDecoderPre_120.mlmodelc";
  const fs::path package = folder("decoder") / "KokoroDecoderPre_120.mlpackage";
  const std::string stamp = readFile(compiled / "compile-stamp.json");
  const auto recompiled = [&] { return !fs::exists(compiled / "marker"); };

  // A newer release replaced the package.
  writeFile(compiled / "marker", "");
  writeFile(package / "Manifest.json", readFile(package / "Manifest.json") + "\n");
  make();
  EXPECT_TRUE(recompiled());
  EXPECT_NE(readFile(compiled / "compile-stamp.json"), stamp);

  // Another runtime made the bundle.
  writeFile(compiled / "marker", "");
  std::string other = readFile(compiled / "compile-stamp.json");
  other.replace(other.find("onnxruntime"), 11, "otherruntime");
  writeFile(compiled / "compile-stamp.json", other);
  make();
  EXPECT_TRUE(recompiled());

  // The bundle is current but broken.
  writeFile(compiled / "marker", "");
  writeFile(compiled / "model.onnx", "not a model");
  auto pipeline = make();
  EXPECT_TRUE(recompiled());
  const std::vector<std::int32_t> tokens{0, 3, 0};
  EXPECT_EQ(pipeline.synthesize(tokens, style(), 1.0F).samples.size(), 600U * 5);
}

}  // namespace kokoro_ane_v3_pipeline_onnx_test
}  // namespace corvane
