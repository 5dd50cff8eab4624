#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engine/diarization/offline/camp_plus_embedder.h"
#include "engine/diarization/offline/offline_diarizer_manager.h"
#include "engine/diarization/offline/testing/clustering_reference.h"
#include "engine/diarization/offline/testing/tone_speakers.h"
#include "engine/foundation/asr_error.h"
#include "platform/ml/ml_model.h"
#include "platform/testing/temporary_folder.h"

namespace corvane::tiny_onnx_offline_models_test {
namespace {

// The tiny ONNX models of tools/engine/diarization/make_offline_diarizer_test_models.py.
class TinyModels {
 public:
  TinyModels() { testing::makeTinyOfflineModels(folder_.path()); }
  std::filesystem::path offline() const { return folder_ / "offline"; }
  std::filesystem::path campPlus() const { return folder_ / "campplus"; }

 private:
  platform::testing::TemporaryFolder folder_;
};

TEST(TinyOnnxOfflineModelsTest, ARecordingIsDiarizedThroughRealModelsOfTheExactShapes) {
  const TinyModels tiny;
  OfflineDiarizerModels models;
  models.segmentationModel = platform::ml::MLModel::load(tiny.offline() / "Segmentation.mlmodelc");
  models.fbankModel = platform::ml::MLModel::load(tiny.offline() / "FBank.mlmodelc");
  models.embeddingModel = platform::ml::MLModel::load(tiny.offline() / "Embedding.mlmodelc");
  models.pldaRhoModel = platform::ml::MLModel::load(tiny.offline() / "PldaRho.mlmodelc");
  models.pldaPsi = OfflineDiarizerModels::loadPldaPsi(tiny.offline());
  OfflineDiarizerConfig config;
  config.exposeChunkEmbeddings = true;
  OfflineDiarizerManager manager(config);
  manager.initialize(models);
  const std::vector<testing::ToneTurn> turns{{0, 0.0, 8.0}, {1, 8.0, 17.0}, {2, 17.0, 25.0}};
  const auto prepared = manager.prepare(testing::toneRecording(turns, 25.0));
  EXPECT_EQ(prepared.segmentation.numChunks, 13);  // one batch of every window
  EXPECT_EQ(prepared.segmentation.numFrames, 200);
  ASSERT_FALSE(prepared.timedEmbeddings.empty());
  for (const auto& embedding : prepared.timedEmbeddings) {
    EXPECT_EQ(embedding.embedding256.size(), 256u);
    EXPECT_EQ(embedding.rho128.size(), 128u);
  }
  const auto result = manager.cluster(prepared);
  ASSERT_TRUE(result.chunkEmbeddings.has_value());
  for (const auto& segment : result.segments) {
    EXPECT_LE(0.0f, segment.startTimeSeconds);
    EXPECT_LE(segment.startTimeSeconds, segment.endTimeSeconds);
    EXPECT_LE(segment.endTimeSeconds, 35.0f);
  }
}

TEST(TinyOnnxOfflineModelsTest, CampPlusEmbedsAsNumpyDoes) {
  const TinyModels tiny;
  const auto reference =
      testing::clusteringReferenceFile(tiny.campPlus() / "campplus_reference.txt");
  const auto& samples = reference.at("samples").at(0);
  const std::vector<float> audio(samples.begin(), samples.end());
  const CampPlusEmbedder embedder(CampPlusModels::load(tiny.campPlus()));
  const auto embedding = embedder.embed(audio);
  const auto& expected = reference.at("embedding").at(0);
  ASSERT_EQ(embedding.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(embedding[i], expected[i], 1e-4) << i;
  EXPECT_NEAR(CampPlusEmbedder::similarity(embedding, embedding), 1.0f, 1e-5);
}

TEST(TinyOnnxOfflineModelsTest, CampPlusRefusesAFolderWithoutItsModels) {
  platform::testing::TemporaryFolder empty;
  EXPECT_FALSE(CampPlusModels::modelsExist(empty.path()));
  try {
    CampPlusModels::load(empty.path());
    ADD_FAILURE() << "loaded nothing";
  } catch (const ASRError& error) {
    EXPECT_NE(std::string(error.what()).find("CAM++ model not found: CamPlusPreprocessor"),
              std::string::npos);
  }
  EXPECT_EQ(CampPlusEmbedder::similarity(std::vector<float>{1, 2, 3}, std::vector<float>{4, 5}),
            14.0f);
  EXPECT_EQ(CampPlusEmbedder::similarity({}, std::vector<float>{4, 5}), 0.0f);
}

TEST(TinyOnnxOfflineModelsTest, CampPlusModelsLiveInTheUsersModelsFolder) {
  platform::testing::TemporaryFolder data;
  const char* previous = std::getenv("XDG_DATA_HOME");
  const std::string kept = previous ? previous : "";
  ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
  const auto folder = CampPlusModels::defaultModelsDirectory();
  if (previous)
    ::setenv("XDG_DATA_HOME", kept.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(folder, data / "Corvane" / "Models");
}

}  // namespace
}  // namespace corvane::tiny_onnx_offline_models_test
