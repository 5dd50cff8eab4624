#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/diarization/offline/camp_plus_embedder.h"
#include "engine/diarization/offline/testing/offline_hub_fixture.h"
#include "engine/foundation/testing/audio_files.h"
#include "platform/ml/ml_model.h"

namespace corvane::camp_plus_hub_test {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;

// CAM++ from the loopback hub into the user's models folder, as a caller of the engine gets it.
class CampPlusHubTest : public testing::OfflineHubFixture {
 protected:
  fs::path campPlusFolder() const { return modelsFolder() / "campplus"; }

  std::vector<float> referenceSamples() const {
    const auto sections = reference();
    const auto& row = sections.at("samples").at(0);
    return {row.begin(), row.end()};
  }

  void expectReferenceEmbedding(const std::vector<float>& embedding, const char* road) const {
    const auto sections = reference();
    const auto& expected = sections.at("embedding").at(0);
    ASSERT_EQ(embedding.size(), expected.size()) << road;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_NEAR(embedding[i], expected[i], 1e-4) << road << " " << i;
    }
  }

 private:
  testing::ReferenceSections reference() const {
    return testing::clusteringReferenceFile(tinyCampPlus() / "campplus_reference.txt");
  }
};

TEST_F(CampPlusHubTest, DownloadsOnceFindsTheModelsThenAndForcingFetchesAgain) {
  publishCampPlus();
  EXPECT_EQ(CampPlusModels::download(), campPlusFolder());
  EXPECT_TRUE(CampPlusModels::modelsExist(campPlusFolder()));
  EXPECT_TRUE(logged("Downloading CAM++ models from HuggingFace..."));
  const std::size_t fetched = fileRequests();

  EXPECT_EQ(CampPlusModels::download(), campPlusFolder());
  EXPECT_EQ(fileRequests(), fetched);
  EXPECT_TRUE(logged("CAM++ models already present at: " + campPlusFolder().string()));

  // Forced, the folder goes first, whatever it held.
  std::ofstream(campPlusFolder() / "left-behind") << "old";
  EXPECT_EQ(CampPlusModels::download(true), campPlusFolder());
  EXPECT_GT(fileRequests(), fetched);
  EXPECT_FALSE(fs::exists(campPlusFolder() / "left-behind"));
  EXPECT_TRUE(CampPlusModels::modelsExist(campPlusFolder()));
}

TEST_F(CampPlusHubTest, PackagesAloneAreNoModelsSoTheRepositoryIsFetched) {
  publishCampPlus();
  fs::create_directories(campPlusFolder());
  fs::copy(tinyCampPlusPackages(), campPlusFolder(), fs::copy_options::recursive);
  EXPECT_FALSE(CampPlusModels::modelsExist(campPlusFolder()));
  CampPlusModels::download();
  EXPECT_GT(fileRequests(), 0u);
  EXPECT_TRUE(CampPlusModels::modelsExist(campPlusFolder()));
}

TEST_F(CampPlusHubTest, AnEmbedderFromTheHubEmbedsSamplesAndFilesAsNumpyDoes) {
  publishCampPlus();
  const CampPlusModels loaded = CampPlusModels::downloadAndLoad(recorder());
  EXPECT_EQ(loaded.preprocessor->configuration().computeUnits, MLComputeUnits::cpuOnly);
  EXPECT_EQ(loaded.model->configuration().computeUnits, MLComputeUnits::cpuAndGPU);
  EXPECT_FALSE(reports().empty());
  EXPECT_TRUE(logged("Loaded CAM++ speaker-embedding models"));

  const CampPlusEmbedder embedder = CampPlusEmbedder::load();
  const std::vector<float> samples = referenceSamples();
  expectReferenceEmbedding(embedder.embed(samples), "samples");

  // Two equal channels at 16 kHz: the mono mix is the reference itself.
  const fs::path file = models() / "voice.wav";
  testing::writeWav(file, 16000.0, 2, static_cast<std::uint32_t>(samples.size()),
                    [&](std::uint32_t, std::uint32_t frame) { return samples[frame]; });
  expectReferenceEmbedding(embedder.embed(file), "file");
  EXPECT_ANY_THROW(embedder.embed(models() / "no such file.wav"));
}

TEST_F(CampPlusHubTest, PackagesAreCompiledOnEveryLoadAndNotKeptInTheFolder) {
  const fs::path folder = models() / "packages";
  fs::copy(tinyCampPlusPackages(), folder, fs::copy_options::recursive);
  for (int load = 0; load < 2; ++load) {
    const CampPlusEmbedder embedder(CampPlusModels::load(folder));
    expectReferenceEmbedding(embedder.embed(referenceSamples()), "packages");
    EXPECT_FALSE(fs::exists(folder / "CamPlusPreprocessor.mlmodelc"));
    EXPECT_FALSE(fs::exists(folder / "CamPlusPlus.mlmodelc"));
  }
  EXPECT_TRUE(hub_.requests().empty());
}

}  // namespace
}  // namespace corvane::camp_plus_hub_test
