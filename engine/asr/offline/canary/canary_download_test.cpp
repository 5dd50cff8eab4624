#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/asr/offline/canary/canary_models.h"
#include "engine/asr/offline/testing/offline_download_fixture.h"
#include "engine/models/download_error.h"

namespace corvane {
namespace canary_download_test {

namespace fs = std::filesystem;

constexpr const char* canaryRepoId = "CorvaneLabs/canary-1b-v2-coreml";

class CanaryDownloadTest : public testing::OfflineDownloadFixture {
 protected:
  fs::path canaryFolder() const { return modelsFolder() / "canary-1b-v2"; }

  void publishCanary() {
    for (const char* model : {"Preprocessor.mlmodelc", "Projection.mlmodelc", "Encoder.mlmodelc",
                              "Decoder.mlmodelc", "EncoderInt8.mlmodelc", "DecoderInt8.mlmodelc"}) {
      addCompiledModel(canaryRepoId, "main", model);
    }
    hub_.addFile(canaryRepoId, "main", "vocab.json", R"({"20": "▁hello"})");
  }
};

TEST_F(CanaryDownloadTest, FetchesTheFilesOfThePrecisionIntoTheCanaryFolder) {
  publishCanary();
  EXPECT_EQ(CanaryModels::download(CanaryPrecision::int8, false, recorder()), canaryFolder());
  EXPECT_TRUE(CanaryModels::modelsExist(canaryFolder(), CanaryPrecision::int8));
  EXPECT_FALSE(fs::exists(canaryFolder() / "Encoder.mlmodelc"));
  EXPECT_EQ(testing::readFile(canaryFolder() / "vocab.json"), R"({"20": "▁hello"})");
  EXPECT_TRUE(logged("Downloading Canary models (int8) from HuggingFace..."));
  EXPECT_TRUE(logged("Successfully downloaded Canary models"));
  EXPECT_FALSE(reports().empty());
}

TEST_F(CanaryDownloadTest, ACompleteFolderIsUsedWithoutTheNetworkUnlessForced) {
  publishCanary();
  CanaryModels::download(CanaryPrecision::fp16);
  const std::size_t fetched = fileRequests();
  EXPECT_EQ(CanaryModels::download(CanaryPrecision::fp16), canaryFolder());
  EXPECT_EQ(fileRequests(), fetched);
  EXPECT_TRUE(logged("Canary models already present at: " + canaryFolder().string()));

  testing::writeFile(canaryFolder() / "stale.txt", "left over");
  CanaryModels::download(CanaryPrecision::fp16, true);
  EXPECT_GT(fileRequests(), fetched);
  EXPECT_FALSE(fs::exists(canaryFolder() / "stale.txt"));
}

TEST_F(CanaryDownloadTest, PackagesAloneCountAsMissingAndForcingANewFolderIsNoError) {
  publishCanary();
  testing::writeFile(canaryFolder() / "Preprocessor.mlpackage" / "model.onnx", "onnx");
  EXPECT_FALSE(CanaryModels::modelsExist(canaryFolder(), CanaryPrecision::fp16));
  CanaryModels::download(CanaryPrecision::fp16);
  EXPECT_TRUE(CanaryModels::modelsExist(canaryFolder(), CanaryPrecision::fp16));

  fs::remove_all(canaryFolder());
  EXPECT_EQ(CanaryModels::download(CanaryPrecision::fp16, true), canaryFolder());
  EXPECT_TRUE(CanaryModels::modelsExist(canaryFolder(), CanaryPrecision::fp16));
}

TEST_F(CanaryDownloadTest, ARepositoryWithoutThePrecisionFailsWithTheDownloadersError) {
  publishCanary();
  EXPECT_THROW(CanaryModels::download(CanaryPrecision::int4), DownloadError);
  EXPECT_FALSE(logged("Successfully downloaded Canary models"));
}

}  // namespace canary_download_test
}  // namespace corvane
