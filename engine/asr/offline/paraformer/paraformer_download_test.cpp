#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/asr/offline/paraformer/paraformer_manager.h"
#include "engine/asr/offline/paraformer/testing/paraformer_test_models.h"
#include "engine/asr/offline/testing/offline_download_fixture.h"

namespace corvane {
namespace paraformer_download_test {

namespace fs = std::filesystem;

constexpr const char* paraformerRepoId = "CorvaneLabs/paraformer-large-zh-coreml";

class ParaformerDownloadTest : public testing::OfflineDownloadFixture {
 protected:
  fs::path paraformerFolder() const { return modelsFolder() / "paraformer-large-zh"; }

  // The tiny models, compiled for both precisions.
  void publishParaformer() {
    const fs::path tiny = testing::paraformerTestModelsFolder();
    for (const char* model : {"ParaformerPreprocessor", "ParaformerCifAlphas", "ParaformerEncoder",
                              "ParaformerDecoder", "ParaformerDecoder_int8"}) {
      publishFolder(paraformerRepoId, tiny / (std::string(model) + ".mlmodelc"));
    }
    publishFolder(paraformerRepoId, tiny / "ParaformerEncoder.mlmodelc",
                  "ParaformerEncoder_int8.mlmodelc");
    hub_.addFile(paraformerRepoId, "main", "vocab.json", testing::readFile(tiny / "vocab.json"));
  }
};

TEST_F(ParaformerDownloadTest, DownloadsOnceAndForcingFetchesAgain) {
  publishParaformer();
  EXPECT_EQ(ParaformerModels::download(ParaformerPrecision::fp16), paraformerFolder());
  EXPECT_TRUE(ParaformerModels::modelsExist(paraformerFolder(), ParaformerPrecision::fp16));
  EXPECT_TRUE(logged("Downloading Paraformer models from HuggingFace..."));
  EXPECT_TRUE(logged("Successfully downloaded Paraformer models"));
  const std::size_t fetched = fileRequests();

  EXPECT_EQ(ParaformerModels::download(ParaformerPrecision::fp16), paraformerFolder());
  EXPECT_EQ(fileRequests(), fetched);
  EXPECT_TRUE(logged("Paraformer models already present at: " + paraformerFolder().string()));

  ParaformerModels::download(ParaformerPrecision::fp16, true);
  EXPECT_GT(fileRequests(), fetched);
}

TEST_F(ParaformerDownloadTest, AManagerFromTheHubTranscribes) {
  publishParaformer();
  const auto manager = ParaformerManager::downloadAndLoad(ParaformerPrecision::int8, recorder());
  std::vector<float> samples(5 * 960, 0.0f);
  for (std::size_t frame = 0; frame < 4; ++frame) {
    samples[frame * 960] = 0.5f;
    samples[frame * 960 + (frame < 2 ? 3 : 4)] = 0.9f;
  }
  EXPECT_EQ(manager->transcribeSamples(samples), "你好");
  EXPECT_FALSE(reports().empty());
}

}  // namespace paraformer_download_test
}  // namespace corvane
